// An identify call's working storage set up over bytes in memory, as the
// pipeline leaves it before its content stages: the reader serves the bytes
// as an image, the header buffer holds the first read, and the reader stands
// 32 bytes in, where a pattern stage leaves it. Tests that link zvengine_core
// propose candidates to the interpreters through it.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"

namespace zv::test {

class ScanFixture {
public:
    explicit ScanFixture(std::string bytes, uint32_t metadata = ZV_META_COLLECT,
                         uint32_t stages = 0x7FE /* every stage */)
        : bytes_(std::move(bytes)) {
        rec_.dwMetadata = metadata;
        rec_.dwStages = stages;
        rec_.dwSummaryLength = 255;
        std::strcpy(rec_.szFile, "fixture.bin");
        work_ = std::make_unique<engine::ScanWork>(rec_);
        auto &w = *work_;
        w.image = reinterpret_cast<const uint8_t *>(bytes_.data());
        w.fileSize = bytes_.size();
        w.budget = bytes_.size();
        io::zvOpenImage(w.reader, w.image, bytes_.size());
        const std::size_t n = io::zvRead(w.header.data(), 1, w.header.size(), &w.reader);
        w.headerCount = static_cast<uint32_t>(n);
        w.reader.cache = w.header.data();
        w.reader.cacheLength = w.headerCount;
        io::zvSeek(w.reader, std::min<uint64_t>(32, bytes_.size()), 0, rec_, 0);
    }

    FileIdRecord &rec() { return rec_; }
    engine::ScanWork &work() { return *work_; }

    // Proposes a candidate as a pattern stage would; true when it stands.
    bool Propose(int32_t format, engine::Accuracy accuracy = engine::Accuracy::Medium, int32_t variant = 0) {
        work_->variant = variant;
        return engine::Propose(*work_, format, accuracy, engine::Origin::Pattern, 1);
    }

    // The number summary as the pipeline makes it at the end of a call.
    std::string Summary() {
        engine::FormatNumberSummary(rec_);
        return rec_.szSummary;
    }

    // The value of the first number slot of a kind, or -1.
    int64_t Number(int32_t kind) const {
        for (const auto &f : rec_.NumberFields)
            if (f.nKind == kind) return static_cast<uint32_t>(f.nValue);
        return -1;
    }
    // The text of the first non-empty text slot of a kind, or "(none)".
    std::string Text(int32_t kind) const {
        for (const auto &f : rec_.TextFields)
            if (f.szText[0] != '\0' && f.nKind == kind) return f.szText;
        return "(none)";
    }

private:
    std::string bytes_;
    FileIdRecord rec_{};
    std::unique_ptr<engine::ScanWork> work_;
};

}  // namespace zv::test
