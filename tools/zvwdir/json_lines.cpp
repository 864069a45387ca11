/*
 * Turns the facts about one listed entry into the text of one JSON object. Strings are escaped
 * byte by byte, and bytes that are not valid UTF-8 are replaced. Each object is built by a small
 * writer that puts the opening brace or a comma before every key. JsonLine fills one top-level
 * writer in a fixed key order. Nested writers build the text fields, number fields, digests and,
 * only when the facts are marked explained, the candidates, and their finished text is spliced in
 * as raw values. Base64 carries a path's exact bytes alongside whenever the path is not valid
 * UTF-8.
 */
#include "tools/zvwdir/json_lines.h"

#include <cstdio>

#include "platform/utf.h"

namespace zv::wdir {


// Needs i < text.size(). The lead byte fixes the length and its payload bits, each continuation
// byte must be 10xxxxxx, and the decoded value is then checked against the range its length
// allows.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    char32_t cp = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, so the range starts at C2. F4 is
    // the highest lead that can stay at or below U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid rather than being read past the
    // view.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 gives 0xD800, a surrogate.
    // F4 90 80 80 gives 0x110000, which is too high. All three return 0.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

namespace {

// Writes one JSON object in the order the keys are given, with no check for duplicates. first_ is
// true until the first key, and Done hands the text over, so each writer serves one object only.
class Object {
public:
    // The first key opens the object and every later one is preceded by a comma, so a writer with
    // no keys has no brace until Done writes "{}".
    void Key(std::string_view key) {
        out_ += first_ ? "{" : ",";
        first_ = false;
        out_ += JsonString(key);
        out_ += ':';
    }
    void Text(std::string_view key, std::string_view value) { Key(key), out_ += JsonString(value); }
    void Raw(std::string_view key, std::string_view value) { Key(key), out_ += value; }
    void Int(std::string_view key, long long value) { Raw(key, std::to_string(value)); }
    void UInt(std::string_view key, unsigned long long value) { Raw(key, std::to_string(value)); }
    void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }
    // A missing time is written as null rather than left out, so every object carries the key.
    void OptionalTime(std::string_view key, const std::optional<std::int64_t> &seconds) {
        if (seconds) Text(key, IsoTime(*seconds));
        else Raw(key, "null");
    }
    // An empty value and a missing one both come out as null.
    void TextOrNull(std::string_view key, std::string_view value) {
        if (value.empty()) Raw(key, "null");
        else Text(key, value);
    }
    // out_ is moved from, so nothing may be added after this call.
    std::string Done() {
        out_ += first_ ? "{}" : "}";
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

// Elements are escaped like every other string, and an empty vector gives "[]".
std::string TextArray(const std::vector<std::string> &values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += JsonString(values[i]);
    }
    return out + "]";
}

}  // namespace

// Each position is measured as a UTF-8 sequence. A valid multibyte sequence is copied whole. An
// invalid byte becomes U+FFFD and only that byte is skipped, so decoding picks up again at the
// next byte. For example, the bytes 61 FF 62 come out as "a", U+FFFD, "b".
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    return out + "\"";
}

// Standard Base64 with '=' padding. A group of n bytes (1 to 3) gives n+1 alphabet characters and
// the rest padding. For example, "M" (0x4D) gives v = 0x4D0000, which becomes "TQ==". The reserve
// rounds the length up to whole groups of four.
std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Keys always come in this order. path_base64 appears only for paths that are not valid UTF-8,
// parent_format is null when there is no parent, refined_to appears only on refined candidates,
// and the candidates key appears only when the facts are explained.
std::string JsonLine(const EntryFacts &f) {
    Object o;
    o.Text("path", f.path);
    if (!plat::IsValidUtf8(f.path)) o.Text("path_base64", Base64(f.path));
    o.UInt("size", f.size);
    o.OptionalTime("created", f.created);
    o.OptionalTime("modified", f.modified);
    o.OptionalTime("accessed", f.accessed);
    o.Raw("attributes", TextArray(f.attribute_names));
    o.Int("format", f.format);
    o.Text("description", f.description);
    o.Int("accuracy", f.accuracy);
    o.Text("accuracy_name", AccuracyName(f.accuracy));
    if (f.parent) o.Int("parent_format", *f.parent);
    else o.Raw("parent_format", "null");
    o.Raw("extensions", TextArray(f.extensions));
    o.Raw("mime_types", TextArray(f.mime_types));
    o.Bool("extension_valid", f.extension_valid);
    std::string texts = "[";
    for (std::size_t i = 0; i < f.texts.size(); ++i) {
        Object t;
        t.Int("kind", f.texts[i].kind);
        t.Text("label", f.texts[i].label);
        t.Text("text", f.texts[i].text);
        texts += (i ? "," : "") + t.Done();
    }
    o.Raw("text_fields", texts + "]");
    std::string numbers = "[";
    for (std::size_t i = 0; i < f.numbers.size(); ++i) {
        Object n;
        n.Int("kind", f.numbers[i].kind);
        n.Text("label", f.numbers[i].label);
        n.Int("value", f.numbers[i].value);
        numbers += (i ? "," : "") + n.Done();
    }
    o.Raw("number_fields", numbers + "]");
    o.Text("summary", f.summary);
    o.Text("text_summary", f.text_summary);
    Object digests;
    // Digests are written in the order f.digests yields them, and an empty set gives "{}".
    for (const auto &[name, hex] : f.digests) digests.Text(name, hex);
    o.Raw("digests", digests.Done());
    o.TextOrNull("hash_database", f.hash_database);
    o.TextOrNull("stage", f.stage);
    o.UInt("scan_ms", f.scan_ms);
    o.TextOrNull("error", f.error);
    if (f.explained) {
        std::string list = "[";
        for (std::size_t i = 0; i < f.candidates.size(); ++i) {
            const Candidate &c = f.candidates[i];
            Object j;
            j.Text("stage", StageName(c.stage));
            j.Int("row", c.row);
            j.Text("source", c.source);
            j.Int("proposed", c.proposed);
            j.Text("verdict", VerdictName(c.verdict));
            if (c.verdict == ZV_VERDICT_REFINED) j.Int("refined_to", c.result);
            j.Int("accuracy", c.accuracy);
            list += (i ? "," : "") + j.Done();
        }
        o.Raw("candidates", list + "]");
    }
    return o.Done();
}

}  // namespace zv::wdir
