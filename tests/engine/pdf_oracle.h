// pdfinfo as an independent oracle for the PDF tests: its fields of a file,
// and the check that every text field it shows is shown by the engine with
// the same text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/api/zvengine.h"
#include "engine/pipeline/identify.h"

namespace zv::test::pdf_oracle {

inline constexpr int32_t kTitle = 1, kAuthor = 2, kProducer = 3, kCreator = 4, kMisc = 0, kSubject = 11;
inline constexpr int32_t kCreated = 20, kSaved = 36, kLastAuthor = 41, kKeywords = 19;
inline constexpr int32_t kFormatVersion = 1, kProtection = 33;

// The text fields of a verdict, by kind (several fields of one kind joined
// by " | ").
inline std::map<int32_t, std::string> Texts(const FileIdRecord &rec) {
    std::map<int32_t, std::string> texts;
    for (const auto &f : rec.TextFields) {
        if (f.szText[0] == '\0') continue;
        std::string &t = texts[f.nKind];
        if (!t.empty()) t += " | ";
        t += f.szText;
    }
    return texts;
}


inline std::string Run(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline bool Have(const char *tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// pdfinfo's fields of a file, by name (dates in ISO form).
inline std::map<std::string, std::string> PdfInfo(const std::string &path) {
    std::map<std::string, std::string> fields;
    // Producers and pdfinfo run in UTC, whatever the caller's zone.
    const std::string out = Run("TZ=UTC LC_ALL=C pdfinfo -isodates '" + path + "' 2>&1");
    // A file that needs a password to open is encrypted.
    if (out.find("Incorrect password") != std::string::npos) fields["Encrypted"] = "yes";
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// pdfinfo's ISO date (2005-03-12T10:15:00+01) in our form's first 19
// characters (2005/03/12 10:15:00).
inline std::string OurDateForm(std::string iso) {
    if (iso.size() < 19) return iso;
    iso = iso.substr(0, 19);
    iso[4] = iso[7] = '/';
    iso[10] = ' ';
    return iso;
}

inline std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path, uint32_t stages = 1) {
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = stages;
    rec->dwMetadata = ZV_META_COLLECT | ZV_META_UNICODE;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// Every text field pdfinfo shows is shown by us with the same text.
inline void ExpectAgreesWithPdfInfo(const std::string &path) {
    const auto info = PdfInfo(path);
    const auto rec = IdentifyFile(path);
    const auto texts = Texts(*rec);
    const std::pair<const char *, int32_t> fields[] = {
        {"Title", kTitle}, {"Author", kAuthor}, {"Creator", kCreator}, {"Producer", kProducer}, {"Subject", kSubject}};
    for (const auto &[name, kind] : fields) {
        const auto it = info.find(name);
        if (it == info.end() || it->second.empty()) continue;
        EXPECT_EQ(texts.count(kind) ? texts.at(kind) : "(none)", it->second) << path << ": " << name;
    }
    for (const auto &[name, kind] : {std::pair{"CreationDate", kCreated}, std::pair{"ModDate", kSaved}}) {
        const auto it = info.find(name);
        if (it == info.end() || it->second.empty()) continue;
        EXPECT_EQ((texts.count(kind) ? texts.at(kind) : "(none)").substr(0, 19), OurDateForm(it->second))
            << path << ": " << name;
    }
    const bool encrypted = info.count("Encrypted") && info.at("Encrypted").starts_with("yes");
    bool protection = false;
    for (const auto &f : rec->NumberFields) protection |= f.nKind == kProtection && f.nValue == 2;
    EXPECT_EQ(protection, encrypted) << path;
    EXPECT_EQ(rec->nAccuracy, 3) << path;
}

}  // namespace zv::test::pdf_oracle
