// The job records the PDEV carries for the page pipeline and the job output:
// the job set-up, the page colour set and the page record with the paper
// margins after it. They are fixed layouts (the page record is copied and
// cleared as one unit, the colour set is stored with spooled pages); the job
// output's headers hold what reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>

// The job's settings, read once at the start of the document and again when
// the job output starts.
struct JobSetup {
  uint32_t featureLevel;
  int16_t osMajorVersion, osMinorVersion;
  uint32_t pageMode;
  uint32_t pageModeVariant;
  uint32_t colorTracking;
  int16_t colorLimit;
  uint32_t colorCountsWhite;
  uint16_t sidesPerSheet;
  uint16_t pagesPerSheet;
  uint32_t pjlOutput;
  uint32_t posterMode;
  int16_t posterTiles[2];  // across, down
  uint32_t posterMarks;
  uint32_t bookletMode;
  uint32_t bookletSubsets;
  int16_t sheetsPerSubset;
  uint32_t bookletOuterFirst;
  uint32_t stampPerSheet, stampPerPage;
  uint32_t stampFirstOnly;
  uint32_t samePaperOut;
  uint32_t trayFollowsPage;
  uint32_t labelFlagA, labelFlagB;
  uint32_t storedJob;
  uint32_t resetStatePerSheet;
  uint32_t labelOn;
  int16_t labelItemPositions[6];
  uint16_t feedSettingA, feedSettingB;
  uint32_t marginsFromEscape;
  int16_t copies;
  uint32_t spoolWholeJob;
  uint32_t collateCopies;
  uint32_t reverseOrder;
  int16_t firstPageTray;
};

// The few distinct colours a page draws (0xRRGGBB), while there are no more
// than the job allows.
constexpr uint16_t kPageColorSetMaxLimit = 15;
constexpr uint32_t kPageColorWhite = 0xFFFFFF;

struct PageColorSet {
  uint32_t on;           // 1 while the set still tracks colours
  uint16_t count;        // colours kept
  uint16_t limit;        // most colours kept, 0-15
  uint32_t countsWhite;  // 0: white is never added; 1: every colour is
  uint32_t colours[16];  // 0xRRGGBB, colour n (1-based) in entry n - 1
};
static_assert(sizeof(PageColorSet) == 76);

// Lengths are tenths of a millimetre.
struct PaperBlock {
  int16_t paperId;
  int16_t width;
  int16_t height;
  int16_t printableWidth;
  int16_t printableHeight;
  int16_t marginX;  // horizontal offset of the printable area
  int16_t marginY;  // vertical offset
  int16_t reserved1[2];
  int16_t leftMargin;
  int16_t rightMargin;
  int16_t topMargin;
  int16_t bottomMargin;
  int16_t reserved2;
  int32_t sizeFlag;  // logical block 1; sheet block 1 when the size lies in the paper's range
};
static_assert(sizeof(PaperBlock) == 32);
static_assert(offsetof(PaperBlock, marginY) == 12);
static_assert(offsetof(PaperBlock, leftMargin) == 18);
static_assert(offsetof(PaperBlock, bottomMargin) == 24);
static_assert(offsetof(PaperBlock, sizeFlag) == 28);

struct PageLayoutRecord {
  PaperBlock logical;
  uint32_t turned;  // the logical page is landscape
  PaperBlock sheet;
  uint8_t rotateCode;      // 437, 0-4
  uint32_t duplexBinding;  // 0 simplex, 2 long edge (dmDuplex 2), 1 short edge (dmDuplex 3)
  uint32_t bindingEdge;    // class 0-4 of 267
  uint16_t bindingMarginFront, bindingMarginBack;
  uint32_t fixedScale;
  int16_t scalePercent;
  uint32_t bindingKeepsSize;
  int16_t currentTray;
  uint32_t cellOrder;
  int16_t pagesPerSheet;
  uint32_t landscapeOut;
  uint16_t resolutionX, resolutionY;
  uint32_t gutterOn;
  uint32_t gutterKeepsSize;
  uint16_t gutter;
  uint32_t bookletBinding;
  int16_t tilesAcross, tilesDown;
  uint32_t alignClass;
};
static_assert(sizeof(PageLayoutRecord) == 140);
static_assert(offsetof(PageLayoutRecord, turned) == 32);
static_assert(offsetof(PageLayoutRecord, sheet) == 36);
static_assert(offsetof(PageLayoutRecord, rotateCode) == 68);
static_assert(offsetof(PageLayoutRecord, duplexBinding) == 72);
static_assert(offsetof(PageLayoutRecord, bindingMarginFront) == 80);
static_assert(offsetof(PageLayoutRecord, scalePercent) == 88);
static_assert(offsetof(PageLayoutRecord, currentTray) == 96);
static_assert(offsetof(PageLayoutRecord, pagesPerSheet) == 104);
static_assert(offsetof(PageLayoutRecord, resolutionX) == 112);
static_assert(offsetof(PageLayoutRecord, gutter) == 124);
static_assert(offsetof(PageLayoutRecord, tilesAcross) == 132);
static_assert(offsetof(PageLayoutRecord, alignClass) == 136);

// The record with the PDEV's paper-margin record after it (left, right, top,
// bottom, paper code): the unit the booklet and poster code copy and the
// document start clears.
struct PageRecordUnit {
  PageLayoutRecord page;
  int16_t marginLeft, marginRight, marginTop, marginBottom;
  int16_t paperCode;
};
constexpr size_t kPageRecordUnitBytes = 152;
static_assert(sizeof(PageRecordUnit) == kPageRecordUnitBytes);
static_assert(offsetof(PageRecordUnit, paperCode) == 148);
