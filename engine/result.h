#pragma once
// The Result type and the failure kinds every room reports in; they live in
// protocol/result.h, below every room, and are named here for the rooms
// above the engine.

#include "protocol/result.h"
