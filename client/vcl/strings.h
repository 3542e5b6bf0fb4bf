// Class library string lists: TStrings (the interface the controls' Items
// and Lines offer) and TStringList (texts with attached objects, optionally
// sorted). Texts are GBK; sorting and finding in a sorted list compare with
// ASCII letter case ignored, as the class library's default does.
#pragma once
#include "vcl/core.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
public:
    ~TStrings() override = default;

    virtual int GetCount() const = 0;
    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const AnsiString& s);
    virtual int AddObject(const AnsiString& s, TObject* object);
    virtual int IndexOf(const AnsiString& s) const;
    int IndexOfObject(TObject* object) const;
    void InsertObject(int index, const AnsiString& s, TObject* object);
    void Move(int from, int to);
    void Exchange(int a, int b);
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);
    virtual void BeginUpdate() { ++updating_; }
    virtual void EndUpdate()
    {
        if (updating_ > 0) --updating_;
    }

    // Lines joined with "\r\n" (each line ends with it); setting splits at
    // "\r\n", "\n" or "\r".
    AnsiString GetText() const;
    void SetText(AnsiString text);
    // Items separated by commas; an item with a blank, comma or quote is
    // written in double quotes with inner quotes doubled. Reading also
    // splits at blanks outside quotes, as the class library does.
    AnsiString GetCommaText() const;
    void SetCommaText(AnsiString text);
    // "name=value" lines.
    AnsiString GetName(int index) const;
    AnsiString GetValue(const AnsiString& name) const;
    void SetValue(const AnsiString& name, const AnsiString& value);
    int IndexOfName(const AnsiString& name) const;

    int GetCountProp() const { return GetCount(); }
    AnsiString GetTextProp() const { return GetText(); }
    void SetTextProp(AnsiString t) { SetText(std::move(t)); }
    AnsiString GetCommaTextProp() const { return GetCommaText(); }
    void SetCommaTextProp(AnsiString t) { SetCommaText(std::move(t)); }
    void SetCountNone(int) {}

    // Strings[i], Objects[i]: Strings(i) reads; Strings(i, s) writes.
    AnsiString Strings(int index) const { return Get(index); }
    void Strings(int index, const AnsiString& s) { Put(index, s); }
    TObject* Objects(int index) const { return GetObject(index); }
    void Objects(int index, TObject* o) { PutObject(index, o); }
    AnsiString operator[](int index) const { return Get(index); }

    Property<TStrings, int, &TStrings::GetCountProp, &TStrings::SetCountNone> Count{this};
    StringProperty<TStrings, &TStrings::GetTextProp, &TStrings::SetTextProp> Text{this};
    StringProperty<TStrings, &TStrings::GetCommaTextProp, &TStrings::SetCommaTextProp> CommaText{this};

protected:
    TStrings() = default;
    bool Updating() const { return updating_ > 0; }
    void CheckIndex(int index, bool allowEnd = false) const;

private:
    int updating_ = 0;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override = default;

    int GetCount() const override { return int(items_.size()); }
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // Sorted lists refuse Insert (std::logic_error), as the class library does.
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    int IndexOf(const AnsiString& s) const override;
    void EndUpdate() override;
    // Binary search of a sorted list: true when found; index is where it is
    // or where it would go.
    bool Find(const AnsiString& s, int& index) const;
    void Sort();
    void CustomSort(int (*compare)(TStringList* list, int a, int b));

    bool GetSorted() const { return sorted_; }
    void SetSorted(bool s);
    TDuplicates GetDuplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }

    Property<TStringList, bool, &TStringList::GetSorted, &TStringList::SetSorted> Sorted{this};
    Property<TStringList, TDuplicates, &TStringList::GetDuplicates, &TStringList::SetDuplicates> Duplicates{this};
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

private:
    struct Item {
        AnsiString text;
        TObject* object;
    };
    void Changing();
    void Changed();
    void InsertItem(int index, const AnsiString& s, TObject* object);
    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    bool pendingChange_ = false;
};
