// A stand-in for the engine library that lacks one export the lister needs
// (StopFile), to show the lister's refusal.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t IdentifyFileUNIEX(void *, const void *, const void *) { return 0; }
__attribute__((visibility("default"))) int32_t GetString(int32_t, int32_t, char *, int32_t) { return 0; }
__attribute__((visibility("default"))) int32_t GetDescriptionEXP(void *, int32_t, int32_t) { return 0; }
}
