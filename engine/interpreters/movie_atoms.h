// The atom walk of QuickTime movies, shared by the ISO base media (MP4)
// routine: it raises the accuracy when the movie structure holds and stores
// the picture size, play time, frame rate and title it finds.
#pragma once

#include "engine/interpreters/interpretation.h"

namespace zv::interp {

// Walks the atoms of the file; false when the file does not begin with an
// atom header of a possible size.
bool ReadMovieAtoms(Interpretation &call);

}  // namespace zv::interp
