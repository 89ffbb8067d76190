#pragma once
#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>

#include "workbench/fieldrefusals.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The face the dialog-unit layouts are measured for: 8-point Arial has
// about the dialog base units 6 x 13.
QFont DialogFont();

// Field exchange of the source dialogs. Reading a field that holds bad text
// shows the standard message, puts the caret in the field and returns false;
// the member then keeps its value.
QString RealFieldText(double value);
// A finite decimal number: "Please enter a number." otherwise.
bool ReadRealField(QLineEdit* edit, double& member);
// A signed decimal integer: "Please enter an integer." otherwise; one that
// does not fit 32 bits gets the range message of the full 32-bit range.
bool ReadIntField(QLineEdit* edit, int32_t& member);
// A count of sources, 1 to max (ReadSourceCount): bad text gets its one
// message and leaves the member alone.
bool ReadCountField(QLineEdit* edit, uint32_t& member, uint32_t max);

// Refusal texts: workbench/fieldrefusals.h, which the page says too.

// "Protocol": picks one of the simulation's protocol names. OK stores the
// selected name, or the empty name when none is selected; Cancel nothing.
// appliesTo says above the list what the choice is for.
class CProtocolDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProtocolDlg(QWidget* parent = nullptr, const QString& appliesTo = QString());

    QLabel* m_appliesto = nullptr;
    QListWidget* m_list = nullptr;
    QString m_choice;

public slots:
    void accept() override;
};

// A dialog of entry fields: each showing puts the members in the controls;
// OK reads them back, checks them and closes only when every field holds.
// Cancel leaves the members alone.
class CFieldsDlg : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    QPushButton* m_okbutton = nullptr;
    QPushButton* m_cancelbutton = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Members to controls (save false) or controls to members (save true).
    virtual bool UpdateData(bool save) = 0;
    // The values read break no rule; the first field that does is refused.
    virtual bool CheckValues() = 0;
    // OK accepts, Cancel rejects, Enter presses OK.
    void ConnectButtons();
};

// "Set Reservation Parameters": the reservation stream of the sources being
// created.
class CReservationDlg : public CFieldsDlg {
    Q_OBJECT
public:
    explicit CReservationDlg(QWidget* parent = nullptr);

    double m_reserveprobval = 0;
    double m_streamdelayval = 0;
    int32_t m_streamlengthval = 0;

    QLineEdit* m_probedit = nullptr;
    QLineEdit* m_lengthedit = nullptr;
    QLineEdit* m_delayedit = nullptr;

protected:
    bool UpdateData(bool save) override;
    bool CheckValues() override;
};

// "Poisson DataSource Properties": rate, packet length, slotting and the
// retransmission and reservation options of the sources "&Add" creates.
class CPoissonPropsDlg : public CFieldsDlg {
    Q_OBJECT
public:
    explicit CPoissonPropsDlg(QWidget* parent = nullptr);

    int16_t m_bwchoice = 0;
    // Holds the reservation parameters for the life of this dialog.
    CReservationDlg m_reservation;
    QListWidget* m_bwlist = nullptr;
    double m_lambdaval = 0;
    int m_slottedcheck = 0;
    int m_alphacheck = 0;
    int32_t m_lengthval = 0;
    int m_reservecheck = 0;

    QLineEdit* m_lambdaedit = nullptr;
    QLineEdit* m_lengthedit = nullptr;
    QCheckBox* m_slottedbox = nullptr;
    QCheckBox* m_alphabox = nullptr;
    QCheckBox* m_reservebox = nullptr;

public slots:
    void OnReserveCheck();

protected:
    // Each showing offers the first bandwidth; OK takes the one selected
    // (-1 for none).
    bool UpdateData(bool save) override;
    bool CheckValues() override;
};
