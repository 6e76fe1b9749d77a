// The encoder is header-only so benchmarks and fuzz seed tools can use it too; this
// translation unit keeps it compiled with the test support library.
#include "support/mvt_encoder.h"
