// "期权筛选": the dialog in which the user sets the screening criteria, names
// a user block and runs the filter. A run fetches the quote values its
// criteria need from the information server in batches of 500 instruments
// (each reply announced by WM_USER+1505), screens between the batches and
// stores the result into the block; it all happens inside the modal loop of
// the progress form. Made once by the main window and hidden when closed.
#pragma once
#include "option_screening.h"
#include "progress_form.h"

#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

#include <string>
#include <vector>

class TOptionFilterForm : public TForm {
public:
    explicit TOptionFilterForm(TComponent* owner);
    ~TOptionFilterForm() override;
    void WndProc(TMessage& message) override;

    // The screening steps on the dialog's criteria and ticked classes.
    void FillClassList();
    void ReadCriteria();
    void BuildCandidates();
    void TestAllCandidates();
    bool StoreResultBlock();
    // The classes ticked in the check list, in list order.
    std::vector<std::string> TickedClasses() const;

    void XPCheckBox1Click(TObject* Sender);
    void XPCheckBox5Click(TObject* Sender);
    void XPCheckBox6Click(TObject* Sender);
    void XPCheckBox7Click(TObject* Sender);
    void XPRadioButton6Click(TObject* Sender);
    void FormShow(TObject* Sender);
    void XPButton1Click(TObject* Sender);
    void XPButton2Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);

    // The run's steps.
    void RunStep(bool replyAtHand, int fileNumber);
    void RequestUnderlyingBatch();
    void RequestCandidateBatch(int subKind);
    void ReadSortReply(int subKind, int fileNumber);

    TGroupBox* GroupBox1;
    TXPCheckBox* XPCheckBox1;  // "指数"
    TXPCheckBox* XPCheckBox2;  // "期货"
    TXPRadioButton* XPRadioButton1;
    TXPRadioButton* XPRadioButton2;
    TXPRadioButton* XPRadioButton3;
    TXPCheckBox* XPCheckBox3;  // "看涨"
    TXPCheckBox* XPCheckBox4;  // "看跌"
    TLabel* Label1;
    TXPCheckListBox* XPCheckListBox1;
    TGroupBox* GroupBox2;
    TXPCheckBox* XPCheckBox5;
    TXPEdit* XPEdit1;
    TXPUpDown* XPUpDown1;
    TLabel* Label4;
    TXPCheckBox* XPCheckBox6;
    TXPEdit* XPEdit2;
    TXPUpDown* XPUpDown2;
    TLabel* Label5;
    TXPCheckBox* XPCheckBox7;
    TXPEdit* XPEdit3;
    TXPUpDown* XPUpDown3;
    TLabel* Label6;
    TGroupBox* GroupBox3;
    TXPRadioButton* XPRadioButton4;
    TXPRadioButton* XPRadioButton5;
    TXPRadioButton* XPRadioButton6;
    TXPEdit* XPEdit4;
    TXPUpDown* XPUpDown4;
    TLabel* Label7;
    TLabel* Label2;
    TXPComboBox* XPComboBox1;
    TLabel* Label3;
    TXPButton* XPButton1;  // "执行筛选"
    TXPButton* XPButton2;  // "放弃"
    TTimer* Timer1;        // its Tag: 0 idle, 1 waiting, 2 timed out, 3 storing failed

    OptionScreening screening;
    int32_t phase = 0;
    int32_t batchIndex = 0;
    int32_t requestSeq = 0;
    uint32_t waitTicks = 0;
    TVMProgressForm* progress = nullptr;
    int32_t WaitState() const { return int32_t(Timer1->Tag); }

private:
    void SetWaitState(int32_t state) { Timer1->Tag = state; }
    void SendBatch(int subKind, const std::vector<STKPTR>& items);
    bool startPending = false;  // the message that starts phase 0 is on its way
};

// The filter dialog of the process, made on first use; null before.
extern TOptionFilterForm* OptionFilterForm;

// Applies a sort reply file of the sub-kind (10 last and previous
// settlement price, 7 volume, 59 open interest, 6 last price) to the quote
// records and deletes the file. A file that holds no whole number of
// records changes nothing; a record of a market or instrument that does not
// exist is skipped. False when the file was missing or refused.
bool ApplySortReplyFile(const std::string& path, int subKind);
