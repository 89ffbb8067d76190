#pragma once
#include <QApplication>

class QWidget;

// The application object. It names the settings store before anything reads
// it, gives every window the program icon and opens the About box.
class CTarnoApp : public QApplication {
    Q_OBJECT
public:
    CTarnoApp(int& argc, char** argv);
    ~CTarnoApp() override;

    // The About command: the About box, modal, over the given window.
    static void OnAppAbout(QWidget* parent);
};

// The one application object while it exists, else nullptr.
extern CTarnoApp* theApp;
