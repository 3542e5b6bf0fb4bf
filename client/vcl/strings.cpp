// String lists of the class library.
#include "vcl/strings.h"
#include "platform/base/gbk.h"

#include <algorithm>
#include <stdexcept>

// allowEnd admits the position just past the last item, which only an insertion may use: with
// three items, 0 to 2 can be read and 3 can be inserted at. An empty list accepts nothing but an
// insertion at 0.
void TStrings::CheckIndex(int index, bool allowEnd) const
{
    int n = GetCount();
    if (index < 0 || index > n || (index == n && !allowEnd))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

// The object is read first because Delete takes it away with the item. Replacing the last item
// inserts at the end, so Insert must accept an index equal to the count.
void TStrings::Put(int index, const AnsiString& s)
{
    TObject* o = GetObject(index);
    Delete(index);
    InsertObject(index, s, o);
}

// A list that stores no objects can leave these two as they are: reads give null and writes are
// dropped.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const AnsiString& s)
{
    int n = GetCount();
    Insert(n, s);
    return n;
}

int TStrings::AddObject(const AnsiString& s, TObject* object)
{
    // Use the index Add returns, not the old count, since an override may place the text
    // elsewhere.
    int i = Add(s);
    PutObject(i, object);
    return i;
}

// On a TStringList these are two separate changes, so outside an update block OnChange runs twice.
void TStrings::InsertObject(int index, const AnsiString& s, TObject* object)
{
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::IndexOf(const AnsiString& s) const
{
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GbkEqualNoCase(Get(i), s)) return i;
    return -1;
}

int TStrings::IndexOfObject(TObject* object) const
{
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

void TStrings::Move(int from, int to)
{
    if (from == to) return;
    AnsiString s = Get(from);
    TObject* o = GetObject(from);
    Delete(from);
    // The target index applies to the list after removal. Moving item 0 of A, B, C to 2 leaves B,
    // C and inserts at 2, giving B, C, A.
    InsertObject(to, s, o);
}

void TStrings::Exchange(int a, int b)
{
    if (a == b) return;
    // Both items are read before either is written. Put keeps the object already in the slot, so
    // the objects are swapped separately.
    AnsiString sa = Get(a), sb = Get(b);
    TObject *oa = GetObject(a), *ob = GetObject(b);
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
}

void TStrings::AddStrings(const TStrings& other)
{
    BeginUpdate();
    // The count is read once, so adding an unsorted list to itself doubles it and stops.
    for (int i = 0, n = other.GetCount(); i < n; ++i) AddObject(other.Get(i), other.GetObject(i));
    EndUpdate();
}

void TStrings::Assign(const TStrings& other)
{
    // Clearing would empty the source too if both were the same list.
    if (&other == this) return;
    BeginUpdate();
    Clear();
    AddStrings(other);
    EndUpdate();
}

AnsiString TStrings::GetText() const
{
    AnsiString r;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        r += Get(i);
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(AnsiString text)
{
    BeginUpdate();
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        // Searching byte by byte is sound in GBK: second bytes start at 0x40, above line breaks,
        // commas, quotes and the equals sign.
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string::npos) {
            Add(AnsiString(text.substr(i)));
            break;
        }
        Add(AnsiString(text.substr(i, j - i)));
        i = j + 1;
        // "\r\n" counts as one break, so "a\r\n\r\nb" gives a, an empty line and b. A break at the
        // very end adds no further item.
        if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    EndUpdate();
}

AnsiString TStrings::GetCommaText() const
{
    AnsiString r;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        if (i) r += ',';
        AnsiString s = Get(i);
        // A lone empty item is written as "" in quotes; without them it would read back as an
        // empty list.
        bool quote = s.empty() && n == 1;
        // As signed char, GBK bytes would be negative and pass for blanks.
        for (unsigned char c : s)
            if (c <= ' ' || c == ',' || c == '"') quote = true;
        if (!quote) {
            r += s;
            continue;
        }
        r += '"';
        for (char c : s) {
            if (c == '"') r += '"';
            r += c;
        }
        r += '"';
    }
    return r;
}

void TStrings::SetCommaText(AnsiString text)
{
    BeginUpdate();
    Clear();
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && static_cast<unsigned char>(text[i]) <= ' ' && text[i] != 0) ++i;
    };
    skipBlanks();
    while (i < n) {
        AnsiString item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // A doubled quote stands for one: "a""b" in quotes reads as a"b. A missing
                    // closing quote takes the rest of the text.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',') item += text[i++];
        }
        // Added even when empty, so "a,,b" gives three items. No comma is needed between items: "a
        // b" gives two.
        Add(item);
        skipBlanks();
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= n) Add(AnsiString());  // a trailing comma ends with an empty item
        }
    }
    EndUpdate();
}

AnsiString TStrings::GetName(int index) const
{
    AnsiString s = Get(index);
    // The first equals sign divides the line: "a=b=c" has the name a and the value b=c.
    size_t p = s.find('=');
    return p == std::string::npos ? AnsiString() : AnsiString(s.substr(0, p));
}

int TStrings::IndexOfName(const AnsiString& name) const
{
    for (int i = 0, n = GetCount(); i < n; ++i) {
        AnsiString s = Get(i);
        size_t p = s.find('=');
        if (p != std::string::npos && GbkEqualNoCase(std::string_view(s).substr(0, p), name)) return i;
    }
    return -1;
}

AnsiString TStrings::GetValue(const AnsiString& name) const
{
    int i = IndexOfName(name);
    // A missing name and an empty value look alike here; IndexOfName tells them apart.
    if (i < 0) return AnsiString();
    AnsiString s = Get(i);
    return AnsiString(s.substr(s.find('=') + 1));
}

void TStrings::SetValue(const AnsiString& name, const AnsiString& value)
{
    int i = IndexOfName(name);
    // An empty value removes the line, so SetValue never stores "name=".
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    AnsiString line = name + "=" + value;
    if (i >= 0) Put(i, line);
    else Add(line);
}

// ---- TStringList ----

AnsiString TStringList::Get(int index) const
{
    CheckIndex(index);
    return items_[size_t(index)].text;
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return items_[size_t(index)].object;
}

void TStringList::Put(int index, const AnsiString& s)
{
    // A new text in place could break the order that Find relies on.
    if (sorted_) throw std::logic_error("Operation not allowed on sorted string list");
    CheckIndex(index);
    Changing();
    items_[size_t(index)].text = s;
    Changed();
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    Changing();
    items_[size_t(index)].object = object;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& s)
{
    if (sorted_) throw std::logic_error("Operation not allowed on sorted string list");
    CheckIndex(index, true);
    InsertItem(index, s, nullptr);
}

// The index is not checked here; callers pass one from CheckIndex, Find or the current size.
void TStringList::InsertItem(int index, const AnsiString& s, TObject* object)
{
    Changing();
    items_.insert(items_.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty()) return;
    Changing();
    items_.clear();
    Changed();
}

int TStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const AnsiString& s, TObject* object)
{
    int index = int(items_.size());
    // Find also sets index when nothing matches, giving the place to insert. With dupIgnore the
    // existing item stays and the object passed in is not stored.
    if (sorted_ && Find(s, index)) {
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) throw std::logic_error("String list does not allow duplicates");
    }
    InsertItem(index, s, object);
    return index;
}

bool TStringList::Find(const AnsiString& s, int& index) const
{
    int lo = 0, hi = int(items_.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = GbkCompareNoCase(items_[size_t(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With dupAccept the search goes on left to the first equal item; otherwise this
                // ends the loop at mid. In a, b, b, c, looking for b gives 1 either way here.
                if (duplicates_ != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const AnsiString& s) const
{
    if (!sorted_) return TStrings::IndexOf(s);
    int i;
    return Find(s, i) ? i : -1;
}

void TStringList::Sort()
{
    Changing();
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return GbkCompareNoCase(a.text, b.text) < 0; });
    Changed();
}

void TStringList::CustomSort(int (*compare)(TStringList*, int, int))
{
    // Sort an index permutation, so the comparison sees the list as it stands.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // The comparison receives positions, not texts, so the list must stay unchanged until the
    // order is complete.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(items_[size_t(i)]);
    Changing();
    items_ = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool s)
{
    if (s == sorted_) return;
    // Sorting comes before the flag is set, so sorted_ turns true only once the items are in
    // order. Turning it off leaves them as they are.
    if (s) Sort();
    sorted_ = s;
}

void TStringList::Changing()
{
    // OnChanging is not made up for after an update block, unlike OnChange.
    if (!Updating() && OnChanging) OnChanging(this);
}

void TStringList::Changed()
{
    if (Updating()) {
        pendingChange_ = true;
        return;
    }
    if (OnChange) OnChange(this);
}

void TStringList::EndUpdate()
{
    // The base lowers the count first, so only the outermost EndUpdate reports, once for all
    // changes. The flag is cleared before the handler runs, so an update block inside it does not
    // report the same change again.
    TStrings::EndUpdate();
    if (!Updating() && pendingChange_) {
        pendingChange_ = false;
        if (OnChange) OnChange(this);
    }
}
