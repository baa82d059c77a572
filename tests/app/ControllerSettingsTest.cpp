/*
 * Checks how the temperature controller's settings travel between the configuration file and the
 * controller object. Loading is tested by writing a file, starting a panel and comparing what the
 * controller then holds; saving, by leaving the program and reading the file back. The accessory
 * must be switched on in the [Kyrno] section for its own section to be read or rewritten.
 * Switching it off and on again while running reads the file anew.
 */
#include <gtest/gtest.h>

#include "Cal3300.h"
#include "PanelHarness.h"

namespace kyrno::testing {
namespace {

// Further text is appended to this, so each addition has to open its own section; keys without one
// would land in [Kyrno].
const std::string kInUse = "[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n";

// What the controller holds after the settings were read.
struct Held {
    int port;
    int address;
    TBaudRate baud;
    TDataBits format;
    // Kept beside the format because the two can differ: the text may hold the file's own
    // spelling, such as "e81".
    std::string formatText;
    float setPoint1;
    float setPoint2;
    int soak;
    int rampRate;
    bool rampOn;
};

TEST(ControllerSettingsLoad, EachKeyWithItsDefaultsLimitsAndFormats) {
    struct Case {
        const char* section;
        Held held;
    };
    const Held defaults{0, 1,    TBaudRate::br9600, TDataBits::N81, "N81", 450.0f, 40.0f, 45,
                        0, false};
    // Each row states only what differs from the defaults; the change is made on a copy, so rows
    // do not affect one another.
    const auto with = [&defaults](auto change) {
        Held held = defaults;
        change(held);
        return held;
    };
    const std::vector<Case> cases = {
        {"", defaults},
        {"[CAL3300]\r\nSP1=500\r\nSP2=500\r\n", with([](Held& h) {
             // Set point 1 is held between 0 and 475, while set point 2 is taken as written, here
             // above that limit and in the next row below zero.
             h.setPoint1 = 475.0f;
             h.setPoint2 = 500.0f;
         })},
        {"[CAL3300]\r\nSP1=-5\r\nSP2=-12.5\r\n", with([](Held& h) {
             h.setPoint1 = 0.0f;
             h.setPoint2 = -12.5f;
         })},
        {"[CAL3300]\r\nAddress=0\r\nSPRR=12000\r\n", with([](Held& h) { h.rampRate = 9995; })},
        {"[CAL3300]\r\nAddress=250\r\nSPRR=-1\r\n", with([](Held& h) {
             // 247 is the highest address a Modbus device can have. The row before shows the other
             // end, where 0 gives 1.
             h.address = 247;
             // A negative ramp rate ends at the upper limit, just as 12000 does, and not at zero.
             h.rampRate = 9995;
         })},
        {"[cal3300]\r\ndata=e81\r\nbaud=0\r\nTime=5000\r\n", with([](Held& h) {
             // Section and key names are matched without regard to case, and so is the format's
             // value.
             h.format = TDataBits::E81;
             h.formatText = "E81";
             h.baud = TBaudRate::br1200;
             h.soak = 5000;
         })},
        {"[CAL3300]\r\nSPRN=word\r\nComPort=0x10\r\nSP1=300,5\r\n",
         with([](Held& h) { h.port = 16; })},
        {"[CAL3300]\r\nSPRN=2\r\nSP1= 312.5 \r\n", with([](Held& h) {
             // Any of the words and numbers is not accepted alike: 2 switches the ramp on, while
             // "word" in the row above leaves it off. Blanks around a number are ignored, but
             // "300,5" with its comma falls back to the default 450.
             h.rampOn = true;
             h.setPoint1 = 312.5f;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        PanelHarness panel;
        panel.writeConfig(kInUse + c.section);
        TMivraForm& form = panel.start();
        const TCal3300& controller = *form.Cal33001;
        EXPECT_EQ(controller.ComNumber(), c.held.port);
        EXPECT_EQ(controller.Address(), c.held.address);
        EXPECT_EQ(controller.BaudRate(), c.held.baud);
        EXPECT_EQ(controller.DataBits(), c.held.format);
        EXPECT_EQ(controller.FDataBitsAsString, c.held.formatText);
        EXPECT_FLOAT_EQ(controller.SetPoint(), c.held.setPoint1);
        EXPECT_FLOAT_EQ(controller.setPoint2, c.held.setPoint2);
        EXPECT_EQ(controller.SoakTime(), c.held.soak);
        EXPECT_EQ(controller.RampRate(), c.held.rampRate);
        EXPECT_EQ(controller.RampOn(), c.held.rampOn);
        // In the order band, integral, derivative and cycle time, as the Sp1_ and Sp2_ keys of the
        // save test show. No row sets these keys, so the defaults hold throughout.
        EXPECT_EQ(controller.Sp1TuneVals, (TTuneRec{250, 3, 1, 20}));
        EXPECT_EQ(controller.Sp2TuneVals, (TTuneRec{140, 9, 3, 20}));
        EXPECT_EQ(form.clientHeight(), 509);
    }
}

TEST(ControllerSettingsSave, AllSeventeenKeysInTheirOrderAndFormats) {
    PanelHarness panel;
    // Four keys are there beforehand, out of the usual order. They keep their places, with SP2
    // rewritten as 1000.0, and the other thirteen follow them. Baud is saved as a number, 3
    // standing for the default 9600.
    panel.writeConfig(kInUse +
                      "[CAL3300]\r\nComPort=2\r\nSp1_Band=300\r\nSp2_Cyct=-7\r\nSP2=1000\r\n");
    panel.start();
    panel.exitProgram();
    const std::string saved = panel.readConfig();
    EXPECT_NE(saved.find("[CAL3300]\r\nComPort=2\r\nSp1_Band=300\r\nSp2_Cyct=-7\r\nSP2=1000.0\r\n"
                         "Address=1\r\nBaud=3\r\nData=N81\r\nSP1=450.0\r\nTime=45\r\nSPRR=0\r\n"
                         "SPRN=0\r\nSp1_Intt=3\r\nSp1_Dert=1\r\nSp1_Cyct=20\r\nSp2_Band=140\r\n"
                         "Sp2_Intt=9\r\nSp2_Dert=3\r\n"),
              std::string::npos)
        << saved;
}

TEST(ControllerSettingsSave, SetPointTwoOfFortyIsWrittenWithItsLeadingBlank) {
    PanelHarness panel;
    panel.writeConfig(kInUse);
    panel.start();
    panel.exitProgram();
    // Set points are padded to five characters: 450.0 fills them, 40.0 gets one blank in front,
    // and 1000.0 simply runs longer.
    EXPECT_NE(panel.readConfig().find("SP2= 40.0\r\n"), std::string::npos) << panel.readConfig();
}

TEST(ControllerSettingsSave, WithTheAccessoryOffTheSectionStaysAsItWas) {
    PanelHarness panel;
    // Both values would be replaced if the section were loaded and saved, so finding them
    // unchanged shows that it was left alone.
    const std::string section = "[CAL3300]\r\nSP1=bad\r\nAddress=999\r\n";
    panel.writeConfig("[Kyrno]\r\nComPort=1\r\nUseCal3300=0\r\n" + section);
    panel.start();
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find(section), std::string::npos) << panel.readConfig();
}

TEST(ControllerSettingsLoad,
     SwitchingTheAccessoryOnAgainRereadsTheFileKeepingAnUnchangedFormatsText) {
    PanelHarness panel;
    panel.writeConfig(kInUse + "[CAL3300]\r\nData=e81\r\n");
    TMivraForm& form = panel.start();
    EXPECT_EQ(form.Cal33001->FDataBitsAsString, "E81") << "a new format takes its own name";
    // Changed only in memory; the file has no SP1, so reading it again brings back the default
    // 450.
    form.Cal33001->setSetPoint(333.0f);
    form.UseCal33001->trigger();  // off
    form.UseCal33001->trigger();  // on: read again
    EXPECT_FLOAT_EQ(form.Cal33001->SetPoint(), 450.0f) << "changes made meanwhile are replaced";
    // On the first reading the format changes from N81 to E81 and the text becomes "E81". On the
    // second it is E81 already, so the file's "e81" stays as the text and is what gets saved.
    EXPECT_EQ(form.Cal33001->FDataBitsAsString, "e81") << "the same format keeps the text as read";
    panel.exitProgram();
    EXPECT_NE(panel.readConfig().find("Data=e81\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kyrno::testing
