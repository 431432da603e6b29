// A printer DC draws vector output: a page with lines, shapes and text makes a small PDF that
// holds its text as text and no picture of the page, with no line thinner than a quarter of a
// point; the page's image (kept for the scripted dialog) shows the same drawing.
#include "fixture.h"
#include "platform/dialog.h"
#include "platform/print.h"
#include "platform/print_internal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace plat::test {
namespace {

// Prints one page through the scripted dialog and answers the PDF's bytes.
template <class Draw>
QByteArray PrintOnePage(const QString& path, int dpi, Draw&& draw) {
  SetDialogScripting(true);
  QueuePrintAnswer(true, path.toStdString(), 4 * dpi, 4 * dpi, dpi);
  PRINTDLG pd;
  pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
  EXPECT_TRUE(PrintDlg(&pd));
  SetDialogScripting(false);
  if (!pd.hDC) return {};
  DOCINFO info;
  EXPECT_GT(StartDoc(pd.hDC, &info), 0);
  EXPECT_GT(StartPage(pd.hDC), 0);
  draw(pd.hDC);
  EXPECT_GT(EndPage(pd.hDC), 0);
  EXPECT_GT(EndDoc(pd.hDC), 0);
  DeleteDC(pd.hDC);
  EXPECT_EQ(LivePrinterContexts(), 0);
  QFile pdf(path);
  if (!pdf.open(QIODevice::ReadOnly)) return {};
  return pdf.readAll();
}

// The length of the run of non-white pixels down the column through (x, y).
int InkedRunDown(const QImage& page, int x, int y) {
  int top = y, bottom = y;
  while (top > 0 && (page.pixel(x, top - 1) & 0xFFFFFF) != 0xFFFFFF) --top;
  while (bottom + 1 < page.height() && (page.pixel(x, bottom + 1) & 0xFFFFFF) != 0xFFFFFF) ++bottom;
  return (page.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 0 : bottom - top + 1;
}

TEST(Printing, APageIsVectorOutputWithTextAsTextAndNoThinLines) {
  TestApp();
  QTemporaryDir dir;
  const int dpi = 600;
  const QByteArray pdf = PrintOnePage(dir.filePath("page.pdf"), dpi, [](HDC dc) {
    // A one-pixel line at the identity mapping is one dot: too thin to print as it is.
    MoveTo(dc, 100, 1000);
    LineTo(dc, 2300, 1000);
    // Scaled by 4, a screen's one-pixel pen and a rectangle, and text.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExt(dc, 1, 1);
    SetViewportExt(dc, 4, 4);
    Rectangle(dc, 100, 400, 300, 500);
    Ellipse(dc, 400, 400, 500, 500);
    const char text[] = "Printed words";
    TextOut(dc, 100, 520, text, int(std::strlen(text)));
  });
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_LT(pdf.size(), 100 * 1024) << "a page of a few shapes and words is small";
  EXPECT_FALSE(pdf.contains("/Subtype /Image")) << "no picture of the page";
  EXPECT_TRUE(pdf.contains("/Font")) << "the words are text";

  const QImage page = LastPrintedPage();
  ASSERT_EQ(page.size(), QSize(4 * dpi, 4 * dpi));
  const int quarterPoint = dpi / 288;  // 2 dots at 600 dpi
  EXPECT_GE(InkedRunDown(page, 1500, 1000), quarterPoint) << "the one-dot line is widened";
  EXPECT_LE(InkedRunDown(page, 1500, 1000), quarterPoint + 2);
  // The rectangle's top edge: the scaled pen is 4 dots, in the top logical pixel's middle.
  EXPECT_GE(InkedRunDown(page, 4 * 200, 4 * 400 + 2), 4);
  EXPECT_EQ(page.pixel(4 * 200, 4 * 450) & 0xFFFFFF, 0xFFFFFFu) << "the rectangle's inside is its white brush";
  EXPECT_NE(page.pixel(4 * 400 + 2, 4 * 450) & 0xFFFFFF, 0xFFFFFFu) << "the ellipse's left edge";
  int inkInText = 0;
  for (int y = 4 * 520; y < 4 * 535; ++y)
    for (int x = 4 * 100; x < 4 * 160; ++x) inkInText += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(inkInText, 100) << "the words are drawn";
}

TEST(Printing, DrawingOutsideAPageIsDroppedAndEveryPageIsEnded) {
  TestApp();
  QTemporaryDir dir;
  SetDialogScripting(true);
  QueuePrintAnswer(true, dir.filePath("two.pdf").toStdString(), 600, 600, 100);
  PRINTDLG pd;
  pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
  ASSERT_TRUE(PrintDlg(&pd));
  SetDialogScripting(false);
  DOCINFO info;
  EXPECT_EQ(StartPage(pd.hDC), 0) << "no page before the document";
  ASSERT_GT(StartDoc(pd.hDC, &info), 0);
  LineTo(pd.hDC, 50, 50);  // between pages: nowhere to go
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(StartPage(pd.hDC), 0);
    Rectangle(pd.hDC, 10, 10, 20 + 100 * i, 20);
    ASSERT_GT(EndPage(pd.hDC), 0);
  }
  EXPECT_LT(EndPage(pd.hDC), 0) << "no page open";
  ASSERT_GT(EndDoc(pd.hDC), 0);
  DeleteDC(pd.hDC);
  QFile pdf(dir.filePath("two.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_EQ(pdf.readAll().count("/Type /Page\n") + 0, 2);
}

TEST(Printing, TheDialogStartsFromTheFileOrThePrinterOfTheLastPrint) {
  TestApp();
  QPrinter toFile;
  toFile.setOutputFileName("/tmp/the last print.pdf");
  detail::RememberPrintTarget(toFile);
  QPrinter next;
  detail::OfferLastPrintTarget(next);
  EXPECT_EQ(next.outputFileName(), "/tmp/the last print.pdf");
  EXPECT_EQ(next.outputFormat(), QPrinter::PdfFormat);
  // Printed to a printer since: the file is no longer offered.
  QPrinter toPrinter;
  toPrinter.setOutputFileName(QString());
  detail::RememberPrintTarget(toPrinter);
  QPrinter after;
  detail::OfferLastPrintTarget(after);
  EXPECT_TRUE(after.outputFileName().isEmpty());
}

}  // namespace
}  // namespace plat::test
