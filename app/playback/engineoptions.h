#pragma once

// The fixed libmpv option tables of the two engine kinds, set before the engine starts.

#include <QList>
#include <QString>

#include <utility>

namespace zelvani {

class MediaEngine;

using EngineOptionTable = QList<std::pair<QString, QString>>;

const EngineOptionTable &playerEngineOptions();
const EngineOptionTable &trailerEngineOptions();

// Sets every option of the table in order; a rejected option is skipped and the rest still set.
// A non-native engine gets none.
void applyEngineOptions(MediaEngine &engine, const EngineOptionTable &table);
void applyPlayerEngineOptions(MediaEngine &engine);
void applyTrailerEngineOptions(MediaEngine &engine);

// Splits an ffmpeg "key=value,key=value" option text into its pairs. A piece without "=" belongs
// to the value before it, so "reconnect_on_http_error=4xx,5xx" keeps its comma.
QList<std::pair<QString, QString>> splitKeyValueOptions(const QString &text);

} // namespace zelvani
