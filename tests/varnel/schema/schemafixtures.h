#pragma once
// Templates drawn in code for the template model's tests.
#include "schemarecords.h"

// Two pages with areas in every list (the unsaved ones included), texts with
// quotes, a backslash, a control character and non-ASCII bytes, negative and
// fractional values, and a question list.
SCHEMA fullTemplate();
