// The language items of the function picker: drawing functions, line
// attributes and operators, with their help texts.
#include "formula/index_editor.h"

// Puts the arguments into the field order of IndexFunctionEntry, which is positional: a change to
// that struct must be repeated here. args fills both the minimum and the maximum, and the routine
// is null because these items have no function to call. ITEM("DRAWTEXT", 4, 3, 0, ...) becomes
// name "DRAWTEXT", flags 0, 3 to 3 arguments, null, category 4 and the help. Name and help
// initialise char arrays directly, so a name over 15 characters or a help text over 1023 bytes
// does not compile, whereas the built-ins' help is cut at run time.
#define ITEM(name, category, args, flags, help) {name, flags, args, args, nullptr, category, help}

// Listed by kind, not by name: drawing functions, then attributes, both in category 4, then
// operators in category 9. The binary search over the built-ins does not cover this array, so the
// order is free. Flag 2 on POLYLINE and DRAWLINE is FUNC_WHOLE_SERIES. Attributes have 0 arguments
// even where they take a number, because it is written onto the name, as in LINETHICK2. The array
// size is fixed by the header: an extra row fails to compile, but a missing one leaves a zeroed
// entry with an empty name, so change IndexLanguageItemCount along with the rows.
const IndexFunctionEntry IndexLanguageItems[IndexLanguageItemCount] = {
    ITEM("DRAWTEXT", 4, 3, 0,
         "输出文字。\n用法：DRAWTEXT(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n"
         "说明：当CON不为0时，在P处输出文字T。例如，DRAWTEXT(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停')。"),
    ITEM("DRAWICON", 4, 3, 0,
         "输出图标。\n用法：DRAWICON(CON,P,T)\n参数：CON、P可为变量或常数，T为常数。\n"
         "说明：当CON不为0时，在P处输出图标T。T取值范围为1至15。例如，DRAWICON(CLOSE/REF(CLOSE,1)>=1.1,LOW,1)。"),
    ITEM("DRAWBMP", 4, 3, 0,
         "输出图片。\n用法：DRAWBMP(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n"
         "说明：当CON不为0时，在P处输出图片T。由T指定的图片必须位于程序安装目录的cfg\\bmp目录下。例如，"
         "DRAWBMP(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停.bmp')。"),
    ITEM("DRAWBKBMP", 4, 2, 0,
         "设置背景图片。\n用法：DRAWBKBMP(CON,T)\n参数：CON可为变量或常数，T为字符串。\n"
         "说明：当可见的最后一周期CON不为0时，将图片T设置为背景。由T指定的图片必须位于程序安装目录的cfg\\bmp目录下。"
         "例如，DRAWBKBMP(CLOSE/REF(CLOSE,1)>=1.1,'涨停.bmp')。"),
    ITEM("DRAWGBK", 4, 4, 0,
         "设置渐变背景色。\n用法：DRAWGBK(CON,C1,C2,D)\n参数：CON,C1,C2,D可为变量或常数。\n"
         "说明：当可见的最后一周期CON不为0时，以C1至C2的渐变色填充背景。D指定渐变方向，0表示从左到右，1表示从上到下。"
         "例如，DRAWGBK(CLOSE>OPEN,COLORRGB(255,0,0),COLORRGB(255,255,0),0)。"),
    ITEM("DRAWNUMBER", 4, 4, 0,
         "输出数值。\n用法：DRAWNUMBER(CON,P,VALUE,D)\n参数：CON、P、VALUE、D可为变量或常数。\n"
         "说明：当CON不为0时，在P处输出数值VALUE，小数位数为D。例如，DRAWNUMBER(C>REF(C,1),H,C,1)。"),
    ITEM("FILLRGN", 4, 3, 0,
         "区间填充。\n用法：FILLRGN(CON,P1,P2)\n参数：CON、P1、P2可为变量或常数。\n"
         "说明：当CON不为0时，填充P1、P2之间的区域。例如，FILLRGN(C>REF(C,1),L,H),COLORRED。"),
    ITEM("PARTLINE", 4, 2, 0,
         "分段画线。\n用法：PARTLINE(CON,P)\n参数：CON、P可为变量或常数。\n"
         "说明：当CON不为0时，在P处画线。例如，PARTLINE(C>REF(C,1),C),COLORRED。"),
    ITEM("POLYLINE", 4, 2, 2,
         "绘制折线。\n用法：POLYLINE(CON,P)\n参数：CON、P可为变量或常数。\n"
         "说明：以线段依次连接每一个CON不为0的周期，位置为P。例如，POLYLINE(H>=HHV(H,10),H),LINETHICK2,COLORRED。"),
    ITEM("STICKLINE", 4, 5, 0,
         "绘制柱线。\n用法：STICKLINE(CON,P1,P2,W,E)\n参数：CON、P1、P2、W、E可为变量或常数。\n"
         "说明：当CON不为0时，在P1和P2之间画柱线。W为柱线宽度，4为标准值。E不为0时画空心柱。例如，"
         "STICKLINE(CLOSE>OPEN,CLOSE,OPEN,4,1)。"),
    ITEM("DRAWLINE", 4, 5, 2,
         "绘制直线。\n用法：DRAWLINE(CON1,P1,CON2,P2,EXP)\n参数：CON1、P1、CON2、P2、EXP可为变量或常数。\n"
         "说明：当CON1不为0时，在P1画直线起点，当CON2不为0时,在P2画直线终点。EXP表示直线是否延长：0为不延长，1为延长。"),
    ITEM("DRAWKLINE", 4, 4, 0,
         "绘制K线。\n用法：DRAWKLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1可为变量或常数。\n"
         "说明：以H1为最高价、O1为开盘价、L1为最低价、C1为收盘价绘制K线。例如，DRAWKLINE(H,O,L,C)。"),
    ITEM("DRAWBARLINE", 4, 4, 0,
         "绘制BAR线。\n用法：DRAWBARLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1可为变量或常数。\n"
         "说明：以H1为最高价、O1为开盘价、L1为最低价、C1为收盘价绘制BAR线。例如，DRAWBARLINE(H,O,L,C)。"),
    ITEM("DRAWSL", 4, 5, 0,
         "绘制斜线。\n用法：DRAWSL(CON,P,S,LEN,D)\n参数：CON、P、S、LEN、D可为变量或常数。\n"
         "说明：当CON不为0时，以P为起点绘制斜率为每周期变化S，长度为LEN周期的直线。LEN为0则直线无限延伸。"
         "D为绘制方向：0为向右，1为向左，2为双向。"),
    ITEM("VERTLINE", 4, 1, 0,
         "绘制垂直线。\n用法：VERTLINE(CON)\n参数：CON可为变量或常数。\n说明：当CON不为0时绘制垂直线。"),
    ITEM("ALIGN", 4, 0, 0,
         "水平对齐方式。\n用法：ALIGNX\n参数：X为常数。\n"
         "说明：用逗号隔开放置在DRAWTEXT、DRAWICON、DRAWBMP等语句之后，指定水平对齐方式。X为0表示左对齐，"
         "X为1表示中对齐，X为2表示右对齐。"),
    ITEM("VALIGN", 4, 0, 0,
         "垂直对齐方式。\n用法：VALIGNX\n参数：X为常数。\n"
         "说明：用逗号隔开放置在DRAWTEXT、DRAWICON、DRAWBMP等语句之后，指定垂直对齐方式。X为0表示上对齐，"
         "X为1表示中对齐，X为2表示下对齐，X为3表示自动。"),
    ITEM("FONTSIZE", 4, 0, 0,
         "字体大小。\n用法：FONTSIZEX\n参数：X为常数。\n"
         "说明：用逗号隔开放置在DRAWTEXT、DRAWNUMBER语句之后，指定字体大小。X取值范围为8至72。"),
    ITEM("LINETHICK", 4, 0, 0,
         "输出线宽。\n用法：LINETHICKX\n参数：X为常数。\n"
         "说明：用逗号隔开放置在输出语句之后，设定指标线宽度，X可以为0至7，若设为0则表示不显示。"),
    ITEM("CIRCLEDOT", 4, 0, 0,
         "小圆圈线。\n用法：CIRCLEDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为小圆圈线。"),
    ITEM("COLORSTICK", 4, 0, 0,
         "阴阳颜色柱线。\n用法：COLORSTICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为阴阳颜色柱线。"),
    ITEM("CROSSDOT", 4, 0, 0,
         "斜叉线。\n用法：CROSSDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为斜叉线。"),
    ITEM("POINTDOT", 4, 0, 0, "点线。\n用法：POINTDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为点线。"),
    ITEM("STICK", 4, 0, 0, "柱线。\n用法：STICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为柱线。"),
    ITEM("VOLSTICK", 4, 0, 0,
         "成交量柱线。\n用法：VOLSTICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为成交量柱线。"),
    ITEM("REFLINE", 4, 0, 0, "设定指标参考线。\n用法：REFLINE:A,B,C...\n参数：A、B、C等均为常数。\n示例：REFLINE:-100,0,100;。"),
    ITEM("PRECIS", 4, 0, 0,
         "指定数值的输出精度（小数位数）。\n用法：PRECISX\n参数：X为常数。\n"
         "说明：用逗号隔开放置在指标线语句之后，指定其小数位数，X可以为0至6，若设为0则表示不显示小数。"),
    ITEM("COLOR", 4, 0, 0,
         "指定指标线的颜色。\n用法：COLORBBGGRR 或 COLORSYSCOLORX\n参数：BBGGRR、X为常数。\n"
         "说明：用逗号隔开放置在指标线语句之后，指定其颜色。BB、GG、RR分别表示蓝、绿和红的分量，取值范围均为16进制的00至FF。"
         "X代表系统颜色号，取值范围为0至63。"),
    ITEM("()", 9, 0, 0, "括号。\n说明：使用括号可改变运算次序。"),
    ITEM("+", 9, 0, 0, "加（正）。\n说明：进行加法运算或定义一个正数。"),
    ITEM("-", 9, 0, 0, "减（负）。\n说明：进行减法运算或定义一个负数。"),
    ITEM("*", 9, 0, 0, "乘。\n说明：进行乘法运算。"),
    ITEM("/", 9, 0, 0, "除。\n说明：进行除法运算。"),
    ITEM("<", 9, 0, 0, "小于。\n说明：判断是否小于。"),
    ITEM(">", 9, 0, 0, "大于。\n说明：判断是否大于。"),
    ITEM("<=", 9, 0, 0, "小于等于。\n说明：判断是否小于等于。"),
    ITEM(">=", 9, 0, 0, "大于等于。\n说明：判断是否大于等于。"),
    ITEM("=", 9, 0, 0, "相等。\n说明：判断是否相等。"),
    ITEM("<>", 9, 0, 0, "不等。\n说明：判断是否不等。"),
    ITEM("AND", 9, 0, 0, "逻辑与。\n说明：X AND Y，当X、Y均不为0时返回1，否则返回0。"),
    ITEM("OR", 9, 0, 0, "逻辑或。\n说明：X OR Y，当X不为0或Y不为0时返回1，否则返回0。"),
    ITEM("{}", 9, 0, 0, "添加注释。\n说明：在公式中添加注释，便于理解公式内容。\n示例：MA(C,5);{5日均线}。"),
    ITEM("\"\"", 9, 0, 0,
         "跨品种引用数据。\n说明：引用其它品种的数据。\n示例：\"010008$CLOSE\"，引用沪铜8月的收盘价；\"EURUSD$HIGH\"，"
         "引用欧元美元的最高价；\"SH000001$LOW\"，引用上证指数的最低价；\"SZ399001$VOL\"，引用深证成指的成交量。"),
};
