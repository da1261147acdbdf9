#pragma once

#include "platform/mixer/Mixer.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace vx::test {

// A mixer whose lines are numbers in a table; every set is recorded as (component type, value).
// The control id of a line is its component type.
class FakeMixer : public Mixer {
public:
    FakeMixer()
    {
        for (quint32 type : {mixerline::Speakers, mixerline::Line, mixerline::Microphone, mixerline::CompactDisc,
                             mixerline::WaveOut, mixerline::Auxiliary})
            levels[type] = mixerline::FullScale;
    }

    int open(quint32 *handle) override
    {
        ++opens;
        if (openFails)
            return 2;
        *handle = 7;
        m_open = true;
        return 0;
    }
    quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) override
    {
        lookups << componentType;
        return knows(handle) && controlType == mixerline::VolumeControl && levels.contains(componentType)
                   ? componentType
                   : 0;
    }
    bool setValue(quint32 handle, quint32 controlId, quint32 value) override
    {
        if (!knows(handle) || !levels.contains(controlId))
            return false;
        sets << qMakePair(controlId, value);
        levels[controlId] = qMin(value, mixerline::FullScale);
        if (afterSet)
            afterSet();
        return true;
    }
    std::chrono::microseconds fadeStepInterval() const override { return stepInterval; }
    std::optional<quint32> value(quint32 handle, quint32 controlId) override
    {
        if (readFails || !knows(handle) || !levels.contains(controlId))
            return std::nullopt;
        return levels[controlId];
    }

    // The values set on one line, in order.
    QList<quint32> setsOn(quint32 componentType) const
    {
        QList<quint32> values;
        for (const auto &set : sets)
            if (set.first == componentType)
                values << set.second;
        return values;
    }

    QMap<quint32, quint32> levels;
    QList<QPair<quint32, quint32>> sets;
    QList<quint32> lookups;
    int opens = 0;
    bool openFails = false;
    bool readFails = false;
    std::function<void()> afterSet;
    std::chrono::microseconds stepInterval{};

private:
    // Like the real mixers, it knows its handle only once it has been opened.
    bool knows(quint32 handle) const { return m_open && handle == 7; }
    bool m_open = false;
};

} // namespace vx::test
