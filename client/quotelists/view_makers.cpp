/*
 * Links four view kinds to the classes that show them: quote list, ranking, news and text.
 * Registration builds nothing; it hands over a lambda per kind, and a view comes into being when
 * that lambda is called with its page, attributes, record, history and node.
 */
#include "quotelists/inte_sort.h"
#include "quotelists/msg_form.h"
#include "quotelists/report.h"
#include "quotelists/text_form.h"
#include "views/multi_view_main.h"

void RegisterQuoteListViews()
{
    RegisterViewMaker(VIEW_KIND_QUOTELIST, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                              ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TReport(page, attr, record, history, node);
    });
    RegisterViewMaker(VIEW_KIND_RANKING, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                            ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TInteSort(page, attr, record, history, node);
    });
    // The news maker alone uses the last argument, which it passes on as the form's second; the
    // other three leave it unnamed.
    RegisterViewMaker(VIEW_KIND_NEWS, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                         ViewHistory* history, PageNode* node, uint8_t news) -> TMultiViewChild* {
        return new TMsgForm(page, news, attr, record, history, node);
    });
    RegisterViewMaker(VIEW_KIND_TEXT, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                         ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TTextForm(page, attr, record, history, node);
    });
}
