#pragma once

// The one place where the M3U reader calls the text classifiers (region, quality, genre,
// adult and offline marks, display title and group, HLS form, entities). One instance per
// parse holds the compiled title pattern.

#include "languageregion.h"
#include "librarymodel.h"
#include "textclassify.h"
#include "textscan.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace zelvani {

class M3uClassifier
{
public:
    using Region = LanguageRegion;

    M3uClassifier();

    static bool isSpace(char16_t c) { return textscan::isTextSpace(c); }
    static QString trimmed(const QString &text) { return textscan::trimmedText(text); }

    QString decodeEntities(const QString &text) const;
    // The record lives as long as the program.
    const Region &region(const RegionGroup &group, const QString &name, const QString &countryCode) const;
    // Where the HLS form of a stream URL differs from it (see hlsVariantUrl).
    HlsVariantForm hlsVariantForm(QStringView url, MediaKind kind) const;
    // Quality, live genre and adult mark, from one prepared text.
    NameClasses nameClasses(const QString &name, const GroupWords &group, MediaKind kind) const;
    // The display title: leading country, quality and bracketed tags removed.
    QString title(const QString &name) const;
    bool isOfflineName(const QString &name) const;
    QString displayGroup(const QString &title, const Region &region, bool isAdult, MediaKind kind, const QString &name,
                         const QString &year) const;

    // The leading-tag pattern of titles, and the length of its match in a name (0: none).
    const QRegularExpression &titlePattern() const { return m_titlePattern; }
    static qsizetype titleTagsLength(QStringView name);

private:
    const QRegularExpression m_titlePattern;
};

} // namespace zelvani
