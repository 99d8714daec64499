// Moved to the document layer; kept so that older includes still build.
#pragma once
#include "document/ImageResolution.h"
