#pragma once

#include "platform/mixer/Mixer.h"

#include <QString>

#include <alsa/asoundlib.h>

namespace vx {

// A sound card's mixer through alsa-lib's simple mixer elements, each line an element found by its
// usual name (without regard to case) that has a playback volume. Control ids are the lines'
// component types.
class AlsaMixer : public Mixer {
public:
    // `device` is an ALSA control device: "default", "hw:0", or one an .asoundrc defines.
    explicit AlsaMixer(QString device = QStringLiteral("default"));
    ~AlsaMixer() override;

    AlsaMixer(const AlsaMixer &) = delete;
    AlsaMixer &operator=(const AlsaMixer &) = delete;

    int open(quint32 *handle) override;
    quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) override;
    bool setValue(quint32 handle, quint32 controlId, quint32 value) override;
    std::optional<quint32> value(quint32 handle, quint32 controlId) override;

    QString device() const { return m_device; }

    // The text of the last failure, for diagnostics.
    QString lastError() const override { return m_lastError; }

private:
    bool refresh(quint32 handle);
    snd_mixer_elem_t *element(quint32 line) const;
    void close();
    void fail(const char *what, int error);

    QString m_device;
    snd_mixer_t *m_mixer = nullptr; // set while open
    QString m_lastError;
};

} // namespace vx
