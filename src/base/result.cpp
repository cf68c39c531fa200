#include "base/result.h"

// The texts of the result codes are added with the error table of the module.
