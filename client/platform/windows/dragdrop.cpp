/*
 * Carries plain text in and out of the program, over Qt's clipboard and drag events, in the terms
 * of the data-object interfaces. An incoming drag passes from Qt through an event filter on the
 * registered window's widget, which wraps the text as GBK in a data object, calls the drop target
 * and turns its answer back into a Qt action. An outgoing drag goes the other way: the text is
 * copied out of the source's data object first, then Qt's own drag runs until it ends. Memory
 * blocks are plain heap objects behind handles, and one registry, keyed by window, allows a single
 * target per window.
 */
#include "platform/windows/dragdrop.h"

#include "platform/base/gbk.h"
#include "platform/testing.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstring>
#include <map>
#include <vector>

// A handle is the address of this object. The byte vector is sized once in GlobalAlloc and not
// resized, so a locked pointer stays good until GlobalFree. The lock count only feeds
// GlobalUnlock's result: it neither moves the block nor delays freeing it.
struct HGLOBAL__ {
    std::vector<char> bytes;
    int locks = 0;
};

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    auto* m = new (std::nothrow) HGLOBAL__;
    if (!m) return nullptr;
    try {
        m->bytes.assign(bytes, 0);  // zeroed always: no stale bytes leave the program
    } catch (const std::bad_alloc&) {
        delete m;
        return nullptr;
    }
    (void)flags;
    return m;
}

void* GlobalLock(HGLOBAL mem)
{
    if (!mem) return nullptr;
    ++mem->locks;
    return mem->bytes.data();
}

// TRUE means that locks remain, not that the call worked. After two locks the first unlock gives
// TRUE and the second FALSE; an unlock of a null or unlocked block gives FALSE as well.
BOOL GlobalUnlock(HGLOBAL mem)
{
    if (!mem || mem->locks == 0) return FALSE;
    return --mem->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL mem) { return mem ? mem->bytes.size() : 0; }

HGLOBAL GlobalFree(HGLOBAL mem)
{
    delete mem;
    return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium) return;
    if (medium->tymed == TYMED_HGLOBAL) GlobalFree(medium->hGlobal);
    // Clearing both fields makes a second release of the same medium do nothing.
    medium->hGlobal = nullptr;
    medium->tymed = 0;
}

HRESULT OleInitialize(void*) { return S_OK; }
void OleUninitialize() {}

namespace {

// The format and aspect must match exactly, while tymed is a set of flags, so a request that
// offers other media beside the memory block still matches.
bool IsText(const FORMATETC* f)
{
    return f && f->cfFormat == CF_TEXT && f->dwAspect == DVASPECT_CONTENT && (f->tymed & TYMED_HGLOBAL);
}

// What arrives from a drag: the text of Qt's data as a data object.
class MimeDataObject final : public IDataObject {
public:
    // The text is copied and converted here, so the object does not need Qt's data afterwards: a
    // target that keeps a reference can still read it when the drag event is gone.
    explicit MimeDataObject(const QMimeData* mime) : hasText_(mime && mime->hasText())
    {
        if (hasText_) {
            QByteArray utf8 = mime->text().toUtf8();
            gbk_ = Utf8ToGbk(std::string_view(utf8.constData(), size_t(utf8.size())));
        }
    }
    HRESULT QueryInterface(IID iid, void** object) override
    {
        if (!object) return E_INVALIDARG;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *object = this;
            // A successful query hands the caller a reference of its own, to be given back with
            // Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        if (!m) return E_INVALIDARG;
        if (!hasText_ || !IsText(f)) return DV_E_FORMATETC;
        // One byte more than the text, for the ending zero: two Chinese characters take 4 bytes in
        // GBK, so the block has 5. Each call makes a new block, which belongs to the caller, who
        // frees it with ReleaseStgMedium.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, gbk_.size() + 1);
        if (!g) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(g), gbk_.c_str(), gbk_.size() + 1);
        GlobalUnlock(g);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = g;
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override { return hasText_ && IsText(f) ? S_OK : DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, void** e) override
    {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, void*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(void**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // Private, so the object can only live on the heap and end through Release.
    ~MimeDataObject() override = default;
    // Starts at 1: whoever creates the object already holds a reference and must not add one for
    // itself.
    ULONG refs_ = 1;
    bool hasText_;
    std::string gbk_;
};

DWORD KeyState(Qt::MouseButtons b, Qt::KeyboardModifiers k)
{
    DWORD s = 0;
    if (b & Qt::LeftButton) s |= DWORD(MK_LBUTTON);
    if (b & Qt::RightButton) s |= DWORD(MK_RBUTTON);
    if (b & Qt::MiddleButton) s |= DWORD(MK_MBUTTON);
    if (k & Qt::ShiftModifier) s |= DWORD(MK_SHIFT);
    if (k & Qt::ControlModifier) s |= DWORD(MK_CONTROL);
    return s;
}

// Copy wins when both bits are set, so an effect of 3 (copy and move) becomes a copy. An effect
// with neither bit counts as a refusal.
Qt::DropAction ActionOf(DWORD effect)
{
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

// Sits on a registered window's widget and turns Qt's drag events into the
// target's calls. It lives as the widget's child: destroying the window
// releases the target.
class DropBridge final : public QObject {
public:
    DropBridge(HWND hwnd, QWidget* widget, IDropTarget* target) : QObject(widget), hwnd_(hwnd), target_(target)
    {
        target_->AddRef();
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }
    ~DropBridge() override
    {
        if (data_) data_->Release();
        target_->Release();
        Registry().erase(hwnd_);
    }
    // The map does not own the bridges, their widgets do. Each bridge takes its entry out in its
    // destructor, so an entry does not outlive its bridge.
    static std::map<HWND, DropBridge*>& Registry()
    {
        static std::map<HWND, DropBridge*> r;
        return r;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(o);
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Qt's enter and move events both derive from QDropEvent, so one cast serves all three
            // cases.
            auto* d = static_cast<QDropEvent*>(e);
            QPoint g = w->mapToGlobal(d->position().toPoint());
            POINTL pt{g.x(), g.y()};
            DWORD keys = KeyState(d->buttons(), d->modifiers());
            // The target is offered both effects and narrows them by writing its answer here. One
            // that leaves the value alone ends up with a copy.
            DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
            HRESULT r;
            if (e->type() == QEvent::DragEnter) {
                // An enter can follow another without a leave between; the earlier object is let
                // go first, or its reference would leak.
                if (data_) data_->Release();
                data_ = new MimeDataObject(d->mimeData());
                r = target_->DragEnter(data_, keys, pt, &effect);
            } else if (e->type() == QEvent::DragMove) {
                r = target_->DragOver(keys, pt, &effect);
            } else {
                // The object made at the enter is used again; one is made here only when none is
                // held.
                if (!data_) data_ = new MimeDataObject(d->mimeData());
                r = target_->Drop(data_, keys, pt, &effect);
                // The bridge gives up its reference once the drop is handled, so a target that
                // wants the data longer must have called AddRef.
                data_->Release();
                data_ = nullptr;
            }
            Qt::DropAction a = ActionOf(effect);
            if (SUCCEEDED(r) && a != Qt::IgnoreAction) {
                d->setDropAction(a);
                d->accept();
            } else {
                d->ignore();
            }
            if (e->type() == QEvent::Drop) {
                // Handled either way, so nothing else sees it; a refused drop
                // tells the source that nothing was taken.
                if (!SUCCEEDED(r) || a == Qt::IgnoreAction) d->setDropAction(Qt::IgnoreAction);
                d->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            target_->DragLeave();
            if (data_) data_->Release();
            data_ = nullptr;
            return true;
        default: return false;
        }
    }

private:
    HWND hwnd_;
    IDropTarget* target_;
    IDataObject* data_ = nullptr;
};

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target)
{
    if (!target) return E_INVALIDARG;
    auto w = winimpl::Find(hwnd);
    if (!w || !w->widget || !winimpl::OnUiThread()) return DRAGDROP_E_INVALIDHWND;
    if (DropBridge::Registry().count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
    // The widget becomes the bridge's parent and deletes it when the window goes, which also
    // releases the target.
    DropBridge::Registry()[hwnd] = new DropBridge(hwnd, w->widget, target);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    auto it = DropBridge::Registry().find(hwnd);
    if (it == DropBridge::Registry().end()) return DRAGDROP_E_NOTREGISTERED;
    if (auto w = winimpl::Find(hwnd); w && w->widget) {
        w->widget->removeEventFilter(it->second);
        w->widget->setAcceptDrops(false);
    }
    // Deleting a child also takes it off its parent's list, so the widget will not delete it
    // again.
    delete it->second;  // erases itself
    return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    // Set before the checks, so that each failure or cancel below leaves the caller with no
    // effect.
    if (effect) *effect = DROPEFFECT_NONE;
    if (!data || !source || !winimpl::EnsureApp()) return E_INVALIDARG;
    FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m;
    if (data->GetData(&f, &m) != S_OK) return E_FAIL;
    std::string gbk;
    if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
        const char* p = static_cast<const char*>(GlobalLock(m.hGlobal));
        // The text ends at the first zero byte or at the end of the block, whichever comes first,
        // so a block without an ending zero is not read past its size.
        gbk.assign(p, strnlen(p, GlobalSize(m.hGlobal)));
        GlobalUnlock(m.hGlobal);
    }
    // The text has been copied out by now, so the block can go before the drag starts and the
    // early return below has nothing to free.
    ReleaseStgMedium(&m);
    // The source says whether the drag goes on, as it does at every step of
    // the drag: a drag begun after the button came up (or with Escape down)
    // ends here, dropped nowhere. A window system's drag would otherwise
    // wait for a release that already happened.
    if (source->QueryContinueDrag(FALSE, KeyState(QGuiApplication::mouseButtons(),
                                                  QGuiApplication::queryKeyboardModifiers())) != S_OK)
        return DRAGDROP_S_CANCEL;
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8(GbkToUtf8(gbk).c_str()));
    QObject* from = QApplication::activeWindow() ? static_cast<QObject*>(QApplication::activeWindow()) : winimpl::Pump();
    auto* drag = new QDrag(from);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(mime);
    Qt::DropActions allowed;
    if (okEffects & DROPEFFECT_COPY) allowed |= Qt::CopyAction;
    if (okEffects & DROPEFFECT_MOVE) allowed |= Qt::MoveAction;
    if (!allowed) allowed = Qt::CopyAction;
    // Blocks until the drag ends while Qt goes on handling events, so window procedures and drop
    // targets of this program can run inside this call.
    Qt::DropAction done = drag->exec(allowed, Qt::CopyAction);
    drag->deleteLater();
    if (done == Qt::IgnoreAction) return DRAGDROP_S_CANCEL;
    if (effect) *effect = done == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return DRAGDROP_S_DROP;
}

bool SetClipboardText(const std::string& gbk)
{
    if (!winimpl::EnsureApp() || !winimpl::OnUiThread()) return false;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(GbkToUtf8(gbk).c_str()));
    return true;
}

// On failure the caller's string is left as it was.
bool GetClipboardText(std::string* gbk)
{
    if (!gbk || !winimpl::EnsureApp() || !winimpl::OnUiThread()) return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return false;
    QByteArray utf8 = mime->text().toUtf8();
    *gbk = Utf8ToGbk(std::string_view(utf8.constData(), size_t(utf8.size())));
    return true;
}

namespace wintest {

// Plays a whole drag in one call: enter, move and drop are sent straight to the widget, so the
// target has answered by the time it returns. True means that the drop was delivered, not that it
// was taken: a target that refuses only at the drop gives true with an effect of none.
bool DropText(HWND hwnd, int x, int y, const std::string& gbk, DWORD* effect)
{
    if (effect) *effect = DROPEFFECT_NONE;
    auto w = winimpl::Find(hwnd);
    if (!w || !w->widget) return false;
    QWidget* target = w->widget;
    // The point is given in client coordinates, and the offsets shift it to the widget's own: with
    // offsets of 2 and 20, point (10, 5) becomes (12, 25).
    QPointF pos(x + w->clientOffsetX, y + w->clientOffsetY);
    QMimeData mime;
    mime.setText(QString::fromUtf8(GbkToUtf8(gbk).c_str()));
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;  // refused: the drag passes on, nothing more is said
    QDragMoveEvent move(pos.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // The bridge accepts even a refused drop, so acceptance alone proves nothing; the action tells
    // whether the text was copied, moved or not taken.
    if (effect && drop.isAccepted()) {
        const Qt::DropAction done = drop.dropAction();
        *effect = done == Qt::CopyAction ? DROPEFFECT_COPY : done == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }
    return true;
}

}  // namespace wintest
