// Files written by encryption tools: their headers name the cipher and the
// compression, which become metadata. Nothing is decrypted.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

constexpr uint32_t kEncrypted = 2;  // File Protection: "encrypted"

// The start of an OpenPGP packet of the given tag at the start of the file:
// the old format (0x80 | tag << 2 with a one-byte length, one more with a
// two-byte length) or the new one (0xC0 | tag with a one- or two-byte
// length). Longer and partial lengths are not taken.
struct PacketStart {
    uint64_t length = 0;  // of the body
    std::size_t body = 0;  // where the body begins
};

std::optional<PacketStart> OpenPgpPacketStart(const ByteView &h, uint8_t packetTag) {
    const uint8_t tag = h.U8(0);
    const auto oldForm = static_cast<uint8_t>(0x80 | (packetTag << 2));
    if (tag == oldForm) return PacketStart{h.U8(1), 2};
    if (tag == (oldForm | 1)) return PacketStart{h.BE16(1), 3};
    if (tag == (0xC0 | packetTag)) {
        const uint8_t first = h.U8(1);
        if (first < 192) return PacketStart{first, 2};
        if (first < 224) return PacketStart{((uint64_t{first} - 192) << 8) + h.U8(2) + 192, 3};
    }
    return std::nullopt;
}

}  // namespace

// Gringotts: "GRG", the version character at 3 and, from version 2 on, a
// byte at 8 whose bits 4-6 name the cipher and bit 2 the compression.
Verdict InterpretGringotts(Interpretation &call) {
    static constexpr std::array<std::string_view, 8> kCiphers = {
        "Rijndael-128", "Serpent", "Twofish", "CAST-256", "Safer+", "LOKI97", "3DES", "Rijndael-256"};
    const ByteView &h = call.header;
    AddNumberField(call.rec, 0, NumberFieldKind::FileProtection, kEncrypted);
    const uint8_t version = h.U8(3);
    if (version == '1') {
        AddTextField(call.rec, 0, TextFieldKind::EncryptionAlgorithm, "Serpent");
        AddTextField(call.rec, 1, TextFieldKind::Compressor, "ZLib");
        AddNumberField(call.rec, 1, NumberFieldKind::FormatVersion, 100);
    } else if (version == '2' || version == '3') {
        AddNumberField(call.rec, 1, NumberFieldKind::FormatVersion, version == '2' ? 200 : 300);
        const uint8_t flags = h.U8(8);
        AddTextField(call.rec, 0, TextFieldKind::EncryptionAlgorithm, kCiphers[(flags >> 4) & 7]);
        AddTextField(call.rec, 1, TextFieldKind::Compressor, (flags & 4) != 0 ? "BZip2" : "ZLib");
    }
    return Verdict::Accept;
}

// MCrypt 2.2 names its cipher by a number at 3; an unknown number is no
// MCrypt file, whether or not metadata was asked for.
Verdict InterpretMcrypt22(Interpretation &call) {
    struct Cipher {
        uint8_t number;
        std::string_view name;
    };
    static constexpr std::array kCiphers = {
        Cipher{0, "Blowfish-448"}, Cipher{1, "DES"},          Cipher{2, "3DES"},          Cipher{3, "3-WAY"},
        Cipher{4, "GOST"},         Cipher{6, "SAFER-SK64"},   Cipher{7, "SAFER-SK128"},   Cipher{8, "CAST-128"},
        Cipher{9, "xTEA"},         Cipher{10, "Twofish-128"}, Cipher{11, "RC2"},          Cipher{12, "Twofish-192"},
        Cipher{13, "Twofish-256"}, Cipher{14, "Blowfish-128"}, Cipher{15, "Blowfish-192"}, Cipher{16, "Blowfish-256"},
        Cipher{100, "RC6"},        Cipher{101, "IDEA"},
    };
    const uint8_t number = call.header.U8(3);
    for (const Cipher &c : kCiphers) {
        if (c.number != number) continue;
        AddTextField(call.rec, 0, TextFieldKind::EncryptionAlgorithm, c.name);
        return Verdict::Accept;
    }
    return Verdict::Reject;
}

// MCrypt 2.5 writes the algorithm's name as text from offset 4.
Verdict InterpretMcrypt25(Interpretation &call) {
    std::array<char, 33> name{};
    ReadTextField(call.reader, call.rec, 4, 32, name, TextMode::Plain, 0);
    if (name[0] == '\0') return Verdict::Reject;
    call.TextAtCursor(TextFieldKind::EncryptionAlgorithm, name.data());
    return Verdict::Accept;
}

// An ASCII-armoured signature ends with its armour end line.
Verdict InterpretPgpSignature(Interpretation &call) {
    std::array<uint8_t, 30> tail{};
    const std::size_t n = call.ReadTail(tail);
    const std::string_view text(reinterpret_cast<const char *>(tail.data()), n);
    if (text.find("-----END PGP SIGNATURE-----") != std::string_view::npos) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}


// A binary OpenPGP keyring opens with a public key packet (tag 6), in the
// old format (0x98 with a one-byte, 0x99 with a two-byte length) or the new
// one (0xC6). Its body holds the version (2 and 3 with a validity period, 4),
// the creation time, the public-key algorithm and the key material, whose
// layout the algorithm fixes: multiprecision integers (a bit count, then its
// bytes) for RSA, Elgamal and DSA, a curve OID before them for the elliptic
// curve algorithms, and KDF parameters after them for ECDH. The packet must
// fit in the file, and material that ends exactly where the packet does
// verifies the key; material that overruns or falls short of it refuses the
// file. An algorithm of another layout keeps the signature's accuracy.
Verdict InterpretOpenPgpKeyring(Interpretation &call) {
    const ByteView &h = call.header;
    const std::optional<PacketStart> packet = OpenPgpPacketStart(h, 6);
    if (!packet) return Verdict::Reject;
    const auto [length, body] = *packet;
    if (length < 6 || body + length > call.FileSize()) return Verdict::Reject;
    const uint8_t version = h.U8(body);
    std::size_t at = body;
    if (version == 4) {
        at += 5;
    } else if (version == 2 || version == 3) {
        at += 7;
    } else {
        return Verdict::Reject;
    }
    const std::size_t end = body + static_cast<std::size_t>(length);
    if (!h.Has(0, end)) return Verdict::Accept;  // a key longer than the first read
    const uint8_t algorithm = h.U8(at++);
    int integers = 0;
    bool curve = false;
    bool kdf = false;
    switch (algorithm) {
    case 1: case 2: case 3: integers = 2; break;     // RSA: n, e
    case 16: case 20: integers = 3; break;           // Elgamal: p, g, y
    case 17: integers = 4; break;                    // DSA: p, q, g, y
    case 18: curve = kdf = true, integers = 1; break;  // ECDH
    case 19: case 22: curve = true, integers = 1; break;  // ECDSA, EdDSA
    default: return Verdict::Accept;
    }
    if (curve) {
        const uint8_t oid = h.U8(at);
        if (oid == 0 || oid == 0xFF) return Verdict::Reject;
        at += 1 + oid;
    }
    for (int i = 0; i < integers; ++i) {
        if (at + 2 > end) return Verdict::Reject;
        at += 2 + (h.BE16(at) + 7u) / 8;
    }
    if (kdf) {
        if (at + 1 > end) return Verdict::Reject;
        at += 1 + h.U8(at);
    }
    if (at != end) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A binary OpenPGP signature: one signature packet (tag 2) in the old format
// (0x88 with a one-byte, 0x89 with a two-byte length) or the new one (0xC2,
// a one- or two-byte length). Versions 4 to 6 begin the body with the
// signature type, the public-key and the hash algorithm; version 3 with the
// length 5 of the hashed part, the type, and the algorithms at 14 and 15. Each
// must be one that OpenPGP defines, and the packet must fit in the file; a
// file that is that packet and nothing else is a detached signature.
Verdict InterpretOpenPgpSignature(Interpretation &call) {
    const ByteView &h = call.header;
    const std::optional<PacketStart> packet = OpenPgpPacketStart(h, 2);
    if (!packet) return Verdict::Reject;
    const auto [length, body] = *packet;
    static constexpr std::array<uint8_t, 14> kTypes = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x13,
                                                       0x18, 0x19, 0x1F, 0x20, 0x28, 0x30, 0x40};
    static constexpr std::array<uint8_t, 11> kKeyAlgorithms = {1, 2, 3, 16, 17, 18, 19, 20, 22, 27, 28};
    static constexpr std::array<uint8_t, 11> kHashAlgorithms = {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto known = [](const auto &list, uint8_t value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    const uint8_t version = h.U8(body);
    uint8_t type = 0, key = 0, hash = 0;
    if (version == 3 && h.U8(body + 1) == 5) {
        type = h.U8(body + 2), key = h.U8(body + 15), hash = h.U8(body + 16);
    } else if (version >= 4 && version <= 6) {
        type = h.U8(body + 1), key = h.U8(body + 2), hash = h.U8(body + 3);
    } else {
        return Verdict::Reject;
    }
    const uint64_t end = body + length;
    if (length < 16 || end > call.FileSize() || !known(kTypes, type) || !known(kKeyAlgorithms, key) ||
        !known(kHashAlgorithms, hash))
        return Verdict::Reject;
    if (end == call.FileSize()) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
