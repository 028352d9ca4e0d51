#include "videosurface.h"

#include "mpvengine.h"
#include "playbacklog.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QMutex>
#include <QQuickOpenGLUtils>

#include <mpv/render_gl.h>

namespace zelvani {

// The renderer and mpv's update callback outlive the item by a little: they reach it only
// through this link, which the item clears when it goes.
struct VideoSurface::Link {
    QMutex mutex;
    VideoSurface *surface = nullptr;

    void post(const char *method)
    {
        QMutexLocker lock(&mutex);
        if (surface)
            QMetaObject::invokeMethod(surface, method, Qt::QueuedConnection);
    }
};

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Lives on the render thread. It keeps the core alive until its render context is freed, which
// mpv requires to happen before the core is destroyed.
class MpvRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvRenderer(std::shared_ptr<VideoSurface::Link> link) : m_link(std::move(link)) {}

    ~MpvRenderer() override
    {
        if (m_context) {
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
        }
        m_core.reset();
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        // The UI thread is blocked here: reading the item and its engine is safe.
        auto *surface = static_cast<VideoSurface *>(item);
        if (m_context || !surface->mpvEngine())
            return;
        m_core = surface->mpvEngine()->core();
        if (!m_core)
            return;
        mpv_opengl_init_params gl{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_context, m_core.get(), params) < 0) {
            qCWarning(lcPlayback) << "video output could not be created";
            m_context = nullptr;
            m_core.reset();
        } else {
            mpv_render_context_set_update_callback(m_context, &MpvRenderer::onUpdate, m_link.get());
        }
        m_link->post("onRenderContextReady");
    }

    void render() override
    {
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_context || !fbo)
            return;
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const bool newFrame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
        mpv_render_context_render(m_context, params);
        QQuickOpenGLUtils::resetOpenGLState();
        if (newFrame)
            m_link->post("onFrameRendered");
    }

private:
    // From an mpv thread: only posts.
    static void onUpdate(void *link)
    {
        static_cast<VideoSurface::Link *>(link)->post("update");
    }

    std::shared_ptr<VideoSurface::Link> m_link;
    MpvCorePtr m_core;
    mpv_render_context *m_context = nullptr;
};

} // namespace

VideoSurface::VideoSurface(QQuickItem *parent) : QQuickFramebufferObject(parent), m_link(std::make_shared<Link>())
{
    m_link->surface = this;
}

// The picture buffer follows the item's size only while the item is shown: a hidden surface
// keeps the buffer it has, so that layout changes around it (a page filling up while hidden or
// before its first channel) allocate none. Shown again, it gets one of its size at once.
void VideoSurface::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemVisibleHasChanged) {
        setTextureFollowsItemSize(value.boolValue);
        update();
    }
}

VideoSurface::~VideoSurface()
{
    QMutexLocker lock(&m_link->mutex);
    m_link->surface = nullptr;
}

QObject *VideoSurface::engine() const
{
    return m_engine.data();
}

void VideoSurface::setEngine(QObject *engine)
{
    auto *mpv = qobject_cast<MpvEngine *>(engine);
    if (mpv == m_engine)
        return;
    m_engine = mpv;
    // The first open waits for the render context: without it mpv would start the stream
    // without pictures.
    if (mpv && mpv->core())
        mpv->expectRenderContext();
    Q_EMIT engineChanged();
    update();
}

QQuickFramebufferObject::Renderer *VideoSurface::createRenderer() const
{
    return new MpvRenderer(m_link);
}

void VideoSurface::onRenderContextReady()
{
    if (m_engine)
        m_engine->renderContextReady();
}

void VideoSurface::onFrameRendered()
{
    if (m_engine)
        m_engine->frameRendered();
}

} // namespace zelvani
