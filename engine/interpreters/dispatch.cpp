// The interpreter stage: every candidate that a stage proposes comes here;
// the routine of its format verifies it, refines it to a near relative, or
// refuses it, and stores the metadata it finds.
#include <cstring>
#include <string>

#include "engine/interpreters/interpretation.h"
#include "engine/pipeline/guard.h"
#include "engine/pipeline/settings.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace zv::interp {

Interpretation::Interpretation(ScanWork &w)
    : work(w),
      rec(w.rec),
      reader(w.reader),
      header(std::span<const uint8_t>(w.header.data(), std::min<std::size_t>(w.headerCount, w.header.size()))),
      entryPosition(io::zvTELL(w.reader)),
      textCursor_(FirstEmptyTextSlot(w.rec)) {}

void Interpretation::TextAtCursor(TextFieldKind kind, std::string_view text) {
    if ((rec.dwMetadata & ZV_META_COLLECT) == 0 || text.data() == nullptr) return;
    ZvTextField &slot = rec.TextFields[textCursor_];
    slot.szText[0] = '\0';
    AddTextField(rec, textCursor_, kind, text);
    if (textCursor_ < ZV_TEXT_SLOTS - 1) ++textCursor_;
}

std::size_t Interpretation::ReadTail(std::span<uint8_t> dest) {
    const uint64_t count = std::min<uint64_t>(dest.size(), FileSize());
    if (count == 0 || io::zvSeek(reader, count, 2, rec, static_cast<uint32_t>(count)) != 0) return 0;
    return io::zvRead(dest.data(), 1, static_cast<std::size_t>(count), &reader);
}

namespace {

// The metadata slots as they were before a routine ran: a refused candidate
// takes back what its routine stored, so no field of a rejected format
// reaches the answer.
struct SlotSnapshot {
    ZvNumberField numbers[ZV_NUMBER_SLOTS];
    ZvTextField texts[ZV_TEXT_SLOTS];

    explicit SlotSnapshot(const FileIdRecord &rec) {
        std::memcpy(numbers, rec.NumberFields, sizeof numbers);
        std::memcpy(texts, rec.TextFields, sizeof texts);
    }
    void Restore(FileIdRecord &rec) const {
        std::memcpy(rec.NumberFields, numbers, sizeof numbers);
        std::memcpy(rec.TextFields, texts, sizeof texts);
    }
};

// Runs a routine; a thrown value is reported with a detail made from it and
// counts as a refusal.
Verdict RunGuarded(Routine routine, Interpretation &call) {
    std::string detail;
    try {
        engine::MaybeInjectFault("ScanIdentified()");
        return routine(call);
    } catch (const std::exception &e) {
        detail = e.what();
    } catch (const char *text) {
        detail = text ? text : "";
    } catch (const std::string &text) {
        detail = text;
    } catch (const std::u16string &text) {
        detail = zv::plat::Utf16ToUtf8(text).substr(0, 511);
    } catch (int value) {
        detail = std::to_string(value);
    } catch (long value) {
        detail = std::to_string(value);
    } catch (long long value) {
        detail = std::to_string(value);
    } catch (...) {
    }
    engine::ReportFault("ScanIdentified()", zv::plat::FixedText(call.rec.szFile), detail);
    return Verdict::Reject;
}

}  // namespace

}  // namespace zv::interp

namespace zv::engine {

bool ScanIdentified(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    const int32_t format = rec.nFormat;
    // A format goes through its interpreter at most once per identification;
    // proposed again, it counts as refused.
    if (WasTried(work, format)) return false;
    NoteTried(work, format);
    if (StopRequested() || !work.Stage(ZV_STAGE_ST4)) return true;
    const interp::Routine routine = interp::FindRoutine(format);
    if (routine == nullptr) return true;

    interp::Interpretation call(work);
    const interp::SlotSnapshot before(rec);
    const interp::Verdict verdict = interp::RunGuarded(routine, call);
    if (verdict == interp::Verdict::Reject) {
        before.Restore(rec);
        return false;
    }
    return true;
}

}  // namespace zv::engine
