// The JSON text engine: indenting, reading and writing by path, and re-encoding, all on raw
// text without building a document tree.
#pragma once

#include "json/encode.h"
#include "json/indent.h"
#include "json/path.h"
#include "json/reencode.h"
#include "json/result.h"
#include "json/write.h"
