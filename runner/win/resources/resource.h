#pragma once
// Resource ids of the runner executable.

#define ZELVANI_APP_ICON 101
// The one image of the icon, in its own resource as the icon group refers to it.
#define ZELVANI_APP_ICON_IMAGE 1
