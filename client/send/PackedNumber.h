#pragma once

// The 64-bit codes of phone numbers now live beside the other helpers every page may use.
#include "client/common/PackedNumber.h"
