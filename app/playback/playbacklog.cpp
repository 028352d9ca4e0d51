/*
 * Defines the playback logging category, enabled from info severity upward.
 */
#include "playbacklog.h"

Q_LOGGING_CATEGORY(lcPlayback, "zelvani.playback", QtInfoMsg)
