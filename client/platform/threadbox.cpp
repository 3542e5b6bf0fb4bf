#include "threadbox.h"

#include "app.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <string>
#include <thread>

int MessageBoxFromThread(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    if (IsUserInterfaceThread()) return MessageBoxA(owner, text, caption, flags);
    // Keep the texts: the caller's buffers stay valid anyway, but the box may
    // be shown long after this call began.
    std::string t = text ? text : "";
    std::string c = caption ? caption : "";
    // The application may not be running yet: the start-up runs before it.
    // Never start it here, which would make this thread the user-interface
    // thread.
    for (;;) {
        if (QCoreApplication::closingDown()) return 0;
        QCoreApplication* app = QCoreApplication::startingUp() ? nullptr : QCoreApplication::instance();
        if (app) {
            int answer = 0;
            QMetaObject::invokeMethod(
                app, [&] { answer = MessageBoxA(owner, t.c_str(), c.c_str(), flags); },
                Qt::BlockingQueuedConnection);
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
