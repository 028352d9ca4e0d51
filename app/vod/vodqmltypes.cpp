#include "vodqmltypes.h"
