// The stand-in is all inline; this file gives its library a source for the meta-object code.
#include "testhomeshell.h"
