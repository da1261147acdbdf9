#include "InProcess.h"

#include "app/RealServices.h"
#include "app/MixerFactory.h"

#include <QDir>
#include <QWindow>

namespace vx::bench {

ProgramInProcess::ProgramInProcess(const QString &root) : folder(root + "/program/"), settings(root + "/config")
{
    QDir().mkpath(folder);
}

ProgramInProcess::~ProgramInProcess()
{
    window.reset();
    mixer.reset(); // gives other programs' volumes back
}

void ProgramInProcess::setting(const QString &key, const QString &value)
{
    settings.save({{{key, {}}, value}});
}

frmMain &ProgramInProcess::start()
{
    mixer = makeMixer(QString(), mixerServer, &server);
    window = std::make_unique<frmMain>(realServices(boxes, settings, server, mixer.get(), folder));
    window->load();
    window->show();
    waitFor([this] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
            5000);
    return *window;
}

} // namespace vx::bench
