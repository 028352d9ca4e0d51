/*
 * Defines the lcLive logging category, "zelvani.live", used by the live screen state.
 */
#include "livelog.h"

Q_LOGGING_CATEGORY(lcLive, "zelvani.live")
