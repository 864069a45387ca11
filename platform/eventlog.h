// The system event log: faults the engine catches are reported here.
#pragma once

#include <string_view>

namespace zv::plat {

// Reports one event: to syslog (ident "KOVA-Varnix", facility user, level
// error), or, when $VARNIX_EVENTLOG names a file, as one line appended to that
// file instead. Line breaks inside text become spaces. Never fails visibly.
void ReportEvent(std::string_view text);

}  // namespace zv::plat
