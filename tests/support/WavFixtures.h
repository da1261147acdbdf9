#pragma once

#include <QString>

#include <sndfile.h>

namespace vx::test {

// A sine tone, the same in every channel. Test programs run in parallel on the shared sink "out": one that
// listens for its tone on the monitor should pick a frequency of its own.
struct Tone {
    double frequency = 440.0;
    double seconds = 0.5;
    int rate = 44100;
    int channels = 2;
    int subformat = SF_FORMAT_PCM_16; // any libsndfile WAV subformat: PCM_U8 ... GSM610
    double amplitude = 0.5;
};

// Each writer returns an empty string on success, else what went wrong (libsndfile's or Qt's text).

// A WAV file holding `tone`, written with libsndfile in blocks.
QString writeTone(const QString &path, const Tone &tone);

// A 16-bit PCM tone whose data chunk ends after `keptSeconds` while its header still announces
// tone.seconds: what a copy that broke off leaves behind.
QString writeTruncatedTone(const QString &path, const Tone &tone, double keptSeconds);

// A WAV file cut off inside its header (no sample data follows).
QString writeCutHeader(const QString &path);

// A RIFF/WAVE signature followed by garbage bytes.
QString writeDamaged(const QString &path);

// A 16-bit PCM file with a LIST chunk (before or after its samples) holding an entry whose size is
// close to 4 GB: libsndfile 1.2 loops on it without end while opening the file.
QString writeEndlessListChunk(const QString &path, bool afterSamples);

// A text file: not audio at all.
QString writeText(const QString &path);

} // namespace vx::test
