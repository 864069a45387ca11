// Files written by encryption tools: their headers name the cipher and the
// compression, which become metadata. Nothing is decrypted.
#include <array>
#include <string_view>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

constexpr uint32_t kEncrypted = 2;  // File Protection: "encrypted"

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

}  // namespace zv::interp
