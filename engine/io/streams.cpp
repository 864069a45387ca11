// The names of a file's extended attributes as text metadata of kind
// "Alternate Data Stream", one slot per name.
#include <string>

#include "engine/interpreters/fields.h"
#include "engine/io/xattr.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::engine {

void ReadStreamNames(ScanWork &work) {
    for (const std::string &name : io::ReadableAttributeNames(work.path)) {
        if (StopRequested()) return;
        // Slots run out before names do on a file with many attributes: the
        // rest are dropped, as every other field is when the record is full.
        if (!interp::AddTextField(work.rec, -1, interp::TextFieldKind::AlternateDataStream, name)) return;
    }
}

}  // namespace zv::engine
