#pragma once
// The lines of a multi-line control, kept in the control's own text: every
// call splits the text, and a change joins the lines with the control's line
// break and sets the text again.
#include "vcl/controls.h"
#include "vcl/strings.h"

#include <vector>

class TControlLines : public TStrings {
public:
    TControlLines(TControl* control, const char* lineBreak) : control_(control), lineBreak_(lineBreak) {}
    int GetCount() const override;
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    std::vector<AnsiString> Split() const;
    void Join(const std::vector<AnsiString>& lines);
    TControl* control_;
    const char* lineBreak_;
};
