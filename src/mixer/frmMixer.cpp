/*
 * Shows five volume sliders and a choice of nine lines, and applies each change to the mixer at
 * once. A slider's move goes through sliderMoved(), which records the percent in m_percent and on
 * the label, to levelChange(), which sends it to the control that controlOf() picks. The controls,
 * the chosen line and the Min and Max levels live in the MixerState of MixerLines, which the fades
 * use too. The constructor only builds the window; load() must follow to open the lines and bring
 * in the stored levels.
 */
#include "mixer/frmMixer.h"

#include "mixer/MixerLines.h"
#include "platform/Twips.h"
#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Captions.h"
#include "platform/ui/WindowFrame.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace vx {

namespace {
// The sliders stand upside down to their levels: position 0, at the top, is 100 %.
constexpr int FullPercent = 100;
// A level of 80 % stands at position 20; percentAt() is the exact inverse and turns 20 back into
// 80.
int sliderPosition(int percent)
{
    return FullPercent - percent;
}
int percentAt(int position)
{
    return FullPercent - position;
}

const QColor LevelBlue(0, 0, 255);

QFont frameFont()
{
    return windowsFont(9.75, true);
}

// Set explicitly, so that labels in a frame do not take the frame's bold.
QFont plainFont()
{
    return windowsFont(8.25);
}

} // namespace

// Nothing here reaches the mixer: addLevel() sets each slider before connecting it, and no option
// is checked until load() or the operator does so.
frmMixer::frmMixer(MixerLines &lines, SettingsStore &settings, QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_lines(lines)
    , m_settings(settings)
{
    setObjectName("frmMixer");
    setWindowTitle("Mixer Volumes");
    setAttribute(Qt::WA_DeleteOnClose); // the close box unloads the window; the next "Mixer" loads it anew
    setFont(plainFont());               // the system font, for the buttons
    setFixedOuterSize(this, QSize(twipsToPixels(6285, logicalDpiX()), twipsToPixels(3615, logicalDpiX())));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(background);

    auto frame = [&](const char *name, const QString &caption, QRect geometry) {
        auto *f = new QGroupBox(caption, this);
        f->setObjectName(name);
        f->setFont(frameFont());
        f->setGeometry(twips(geometry));
        setClassicFrame(f);
        return f;
    };
    auto blueLabel = [&](QWidget *parent, const char *name, const QString &text, QRect geometry) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setFont(plainFont());
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop); // its box reaches under the slider below its text
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, LevelBlue);
        l->setPalette(palette);
        l->setGeometry(twips(geometry));
        return l;
    };

    QGroupBox *frame3 = frame("Frame3", "Master", {240, 240, 975, 2535});
    addLevel(frame3, Master, sliMaster, lblMasterVolume, "sliMaster", "lblMasterVolume", {240, 600, 630, 1335},
             {120, 1920, 615, 495});

    QGroupBox *fraPort = frame("fraPort", "Auxillary", {1440, 240, 2055, 2535});
    blueLabel(fraPort, "Label2", "Max", {240, 360, 495, 375});
    addLevel(fraPort, MaxVol, sliMaxVol, lblMaxVol, "sliMaxVol", "lblMaxVol", {240, 600, 375, 1335},
             {120, 1920, 615, 375});
    for (int n = 1; n <= 9; ++n) {
        auto *option = new QRadioButton(fraPort);
        option->setObjectName(QString("Option1_%1").arg(n));
        option->setGeometry(twips({840, 240 + 240 * (n - 1), 255, 255}));
        // A change of choice toggles two buttons, the old one off and the new one on; only the one
        // turned on may select its line.
        connect(option, &QRadioButton::toggled, this, [this, n](bool on) {
            if (on)
                optionClick(n);
        });
        Option1[n] = option;
        auto *number = new QLabel(QString::number(n), fraPort);
        number->setFont(plainFont());
        // The first number is named Label1_1, the others Label4_2 to Label4_9.
        number->setObjectName(QString("Label%1_%2").arg(n == 1 ? 1 : 4).arg(n));
        number->setGeometry(twips({1200, 240 + 240 * (n - 1), 255, 255}));
    }
    blueLabel(fraPort, "Label3", "Min", {1560, 360, 375, 375});
    addLevel(fraPort, MinVol, sliMinVol, lblMinVol, "sliMinVol", "lblMinVol", {1560, 600, 375, 1335},
             {1440, 1920, 495, 375});

    QGroupBox *frame1 = frame("Frame1", "CD", {3720, 240, 855, 2535});
    addLevel(frame1, CDVolume, sliCDVolume, lblCDVolume, "sliCDVolume", "lblCDVolume", {240, 600, 375, 1335},
             {120, 1920, 615, 375});

    QGroupBox *frame2 = frame("Frame2", "Messages", {4800, 240, 1215, 2535});
    addLevel(frame2, MessageVolume, sliMessageVolume, lblMessageVolume, "sliMessageVolume", "lblMessageVolume",
             {480, 600, 375, 1335}, {360, 1920, 615, 375});

    cmdSaveSettings = new QPushButton("&Save Settings", this);
    cmdSaveSettings->setObjectName("cmdSaveSettings");
    cmdSaveSettings->setGeometry(twips({1440, 2880, 1215, 495}));
    connect(cmdSaveSettings, &QPushButton::clicked, this, &frmMixer::cmdSaveSettingsClick);
    cmdExit = new QPushButton("E&xit", this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twips({3600, 2880, 1215, 495}));
    connect(cmdExit, &QPushButton::clicked, this, &frmMixer::cmdExitClick);
    // Enter presses the button that has the focus, as Space does.
    for (QPushButton *button : {cmdSaveSettings, cmdExit})
        button->setAutoDefault(true);
    fitCaptions(this);
}

void frmMixer::showEvent(QShowEvent *event)
{
    // Centred on the main window once per load, when it is first shown: the load runs hidden before the
    // main window has its place. Shown again after Save Settings or Exit, it stays where the operator put it.
    if (!m_placed) {
        // move() places the outer frame, so both the owner's centre and this window's half size
        // are taken with their frames included.
        if (const QWidget *owner = parentWidget())
            move(owner->frameGeometry().center() - QRect(QPoint(), outerSize(this)).center());
        m_placed = true;
    }
    QWidget::showEvent(event);
}

QRect frmMixer::twips(QRect r) const
{
    return twipsRect(r.x(), r.y(), r.width(), r.height(), logicalDpiX());
}

// Creates one slider with its label and hands both back through the reference parameters. The
// geometries are in twips relative to `frame`. m_percent[level] supplies the starting value and
// m_labels[level] keeps the label for sliderMoved().
void frmMixer::addLevel(QWidget *frame, Level level, QSlider *&slider, QLabel *&label, const char *sliderName,
                        const char *labelName, QRect sliderTwips, QRect labelTwips)
{
    slider = new QSlider(Qt::Vertical, frame);
    slider->setObjectName(sliderName);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setInvertedAppearance(true); // position 0 at the top
    // Makes Up, Page Up and the wheel lower the position, so the thumb goes up and the percent
    // rises with it.
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(10);
    slider->setValue(sliderPosition(m_percent[level]));
    slider->setGeometry(twips(sliderTwips));

    label = new QLabel(QString::number(m_percent[level]), frame);
    label->setObjectName(labelName);
    label->setFont(windowsFont(13.5)); // set, or the frame's bold would be inherited
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LevelBlue);
    label->setPalette(palette);
    label->setGeometry(twips(labelTwips));

    m_labels[level] = label;
    // Moving the thumb shows and applies the level at once, also while it is dragged.
    connect(slider, &QSlider::valueChanged, this, [this, level](int value) { sliderMoved(level, value); });
}

// Position 30 gives 70 %. The new percent is stored before levelChange() runs, because that reads
// it from m_percent; a percent equal to the stored one is not sent again.
void frmMixer::sliderMoved(Level level, int position)
{
    const int percent = percentAt(position);
    if (m_percent[level] == percent)
        return;
    m_percent[level] = percent;
    m_labels[level]->setText(QString::number(percent));
    levelChange(level);
}

// Min and Max both fall to the default, as they are two levels of the same ducked line. The
// reference points into the shared state, so a control looked up later for another line is used
// from the next move on.
MixerControl &frmMixer::controlOf(Level level)
{
    MixerState &s = m_lines.state();
    switch (level) {
    case Master:
        return s.MasterVolumeControl;
    case MessageVolume:
        return s.MessageVolumeControl;
    case CDVolume:
        return s.CDVolumeControl;
    default:
        return s.DuckLineVolumeControl;
    }
}

// Applies the stored percent even if the slider has not moved, which load() relies on. 50 %
// becomes 50 x 65535 / 100 = 32767.5, rounded to the even 32768. Min and Max are also kept in the
// shared state as percents, apart from what the line is set to at the moment.
void frmMixer::levelChange(Level level)
{
    MixerState &s = m_lines.state();
    const auto percent = static_cast<qint16>(m_percent[level]);
    m_lines.SetLineVolume(s.MixerHandle, controlOf(level), PercentToControlValue(percent));
    if (level == MaxVol)
        s.MaxVolSetting = percent;
    else if (level == MinVol)
        s.MinVolSetting = percent;
}

void frmMixer::load()
{
    MixerState &s = m_lines.state();
    // Stored values the program never writes (a line outside 1..9, a level outside 0..100) give the
    // defaults.
    const int line = m_settings.number(settings::LinDevice);
    // Checking an option that was off runs optionClick() before openLines() looks up the controls
    // of all the lines. If the mixer does not open, the sliders and the Min and Max settings stay
    // as they are.
    Option1[line]->setChecked(true);
    if (!m_lines.openLines(line))
        return;

    sliCDVolume->setValue(sliderPosition(m_settings.number(settings::CDVolume)));
    sliMaster->setValue(sliderPosition(m_settings.number(settings::MasterVolume)));
    sliMessageVolume->setValue(sliderPosition(m_settings.number(settings::MessageVolume)));
    const int minLevel = m_settings.number(settings::MinVol);
    s.MinVolSetting = static_cast<qint16>(minLevel);
    sliMinVol->setValue(sliderPosition(minLevel));
    const int maxLevel = m_settings.number(settings::MaxVol);
    s.MaxVolSetting = static_cast<qint16>(maxLevel);
    sliMaxVol->setValue(sliderPosition(maxLevel));

    // setValue() signals only a change, so a stored level equal to the slider's present one has
    // not been sent yet; this sends them all. Min comes before Max because both set the ducked
    // line: with 20 and 80 it gets 13107, then 52428, and so ends at the Max level.
    for (Level level : {CDVolume, MessageVolume, MinVol, MaxVol, Master})
        levelChange(level);
}

void frmMixer::optionClick(int line)
{
    MixerState &s = m_lines.state();
    s.DuckLineDevice = line;
    s.DuckLineComponentType = line + mixerline::SourceFirst;
    if (!m_lines.openMixer())
        return;
    m_lines.GetLineVolumeControl(s.MixerHandle, s.DuckLineComponentType, mixerline::VolumeControl,
                                 s.DuckLineVolumeControl);
}

void frmMixer::cmdSaveSettingsClick()
{
    const MixerState &s = m_lines.state();
    // The levels come from the sliders' percents, not from the mixer, so a fade that has moved the
    // ducked line does not alter what is stored. The line comes from the shared state, where
    // optionClick() and openLines() put it.
    m_settings.save({{settings::LinDevice, QString::number(s.DuckLineDevice)},
                     {settings::MaxVol, QString::number(m_percent[MaxVol])},
                     {settings::MinVol, QString::number(m_percent[MinVol])},
                     {settings::MessageVolume, QString::number(m_percent[MessageVolume])},
                     {settings::CDVolume, QString::number(m_percent[CDVolume])},
                     {settings::Setup, settingFromBool(true)},
                     {settings::MasterVolume, QString::number(m_percent[Master])}});
    hide();
}

// Levels already applied stay in force, as nothing is undone or stored. hide() is not a close, so
// WA_DeleteOnClose does not act and the window keeps its levels and place for the next showing.
void frmMixer::cmdExitClick()
{
    hide();
}

} // namespace vx
