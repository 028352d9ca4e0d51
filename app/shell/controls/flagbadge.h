#pragma once

// A small flag for a language or region code, drawn from the bundled vector flags. Until the
// flag is there (and for codes without one) it shows a neutral box with a globe or languages icon.

#include "flagloader.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvani {

class FlagBadge : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FlagBadge(QQuickItem *parent = nullptr);

    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged FINAL)
    QString code() const { return m_code; }
    void setCode(const QString &code);

    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The flag key shown, "" when the badge shows the placeholder for good.
    Q_PROPERTY(QString flagCode READ flagCodeText NOTIFY codeChanged FINAL)
    QString flagCodeText() const { return m_flagCode.value_or(QString()); }
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    bool hasImage() const { return m_image.has_value(); }

    // The loader the badge uses; tests give their own before setting the code.
    void setLoader(FlagLoader *loader) { m_loader = loader; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void codeChanged();
    void radiusChanged();
    void imageChanged();

protected:
    void componentComplete() override;

private:
    void resolveFlag();

    QString m_code;
    qreal m_radius = 2;
    std::optional<QString> m_flagCode;
    std::optional<FlagImage> m_image;
    FlagLoader *m_loader = nullptr;
};

} // namespace zelvani
