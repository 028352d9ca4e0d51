#pragma once

// Paints the pictures of one MpvEngine through mpv's OpenGL render API. There is one render
// context per engine: the full-window mode moves this item rather than making a second one.

#include "mpvengine.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelvani {

class VideoSurface : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit VideoSurface(QQuickItem *parent = nullptr);
    ~VideoSurface() override;

    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged FINAL)
    QObject *engine() const;
    void setEngine(QObject *engine);

    Renderer *createRenderer() const override;

    // For the renderer (UI thread, through queued calls).
    MpvEngine *mpvEngine() const { return m_engine; }
    Q_INVOKABLE void update() { QQuickFramebufferObject::update(); }
    Q_INVOKABLE void onRenderContextReady();
    Q_INVOKABLE void onFrameRendered();

    struct Link;

Q_SIGNALS:
    void engineChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QPointer<MpvEngine> m_engine;
    std::shared_ptr<Link> m_link;
};

} // namespace zelvani
