// Palettes made for an image's own colours: median cut over a colour histogram for true-colour
// sources, an octree over the palette colours for palette sources.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/palettes.h"
#include "engine/pixel_graphic.h"
#include "engine/progress_bracket.h"

namespace orv {

namespace {

// --- Median cut ---

constexpr int kHistR = 32, kHistG = 64, kHistB = 32;

// A cell holds 5 bits of red, 6 of green and 5 of blue, 65536 cells in all. The index is r * 2048
// + g * 32 + b, so the last cell (31, 63, 31) lands on 65535.
struct Histogram {
  std::vector<uint16_t> n = std::vector<uint16_t>(kHistR * kHistG * kHistB, 0);
  uint16_t& At(int r, int g, int b) { return n[static_cast<size_t>(r * 2048 + g * 32 + b)]; }
  uint16_t At(int r, int g, int b) const { return n[static_cast<size_t>(r * 2048 + g * 32 + b)]; }
};

// Bounds are inclusive and count cells, not colour values. An extent of 0 means a single cell,
// which cannot be split.
struct Box {
  int rmin, rmax, gmin, gmax, bmin, bmax;
  int64_t extent = 0, volume = 0;
};

// Looks only inside the box's green and blue bounds and stops at the first counted cell.
bool PlaneR(const Histogram& h, const Box& b, int r) {
  for (int g = b.gmin; g <= b.gmax; ++g)
    for (int bb = b.bmin; bb <= b.bmax; ++bb)
      if (h.At(r, g, bb)) return true;
  return false;
}

bool PlaneG(const Histogram& h, const Box& b, int g) {
  for (int r = b.rmin; r <= b.rmax; ++r)
    for (int bb = b.bmin; bb <= b.bmax; ++bb)
      if (h.At(r, g, bb)) return true;
  return false;
}

bool PlaneB(const Histogram& h, const Box& b, int bb) {
  for (int r = b.rmin; r <= b.rmax; ++r)
    for (int g = b.gmin; g <= b.gmax; ++g)
      if (h.At(r, g, bb)) return true;
  return false;
}

// Moves each face inwards to the first plane that holds a counted cell, blue first, then green,
// then red, and recomputes the box's extent and volume.
void Shrink(const Histogram& h, Box& b) {
  // The strict comparisons keep the box at least one cell thick on each axis. Narrowing one axis
  // first leaves smaller planes to scan for the next.
  while (b.bmin < b.bmax && !PlaneB(h, b, b.bmin))
    ++b.bmin;
  while (b.bmax > b.bmin && !PlaneB(h, b, b.bmax))
    --b.bmax;
  while (b.gmin < b.gmax && !PlaneG(h, b, b.gmin))
    ++b.gmin;
  while (b.gmax > b.gmin && !PlaneG(h, b, b.gmax))
    --b.gmax;
  while (b.rmin < b.rmax && !PlaneR(h, b, b.rmin))
    ++b.rmin;
  while (b.rmax > b.rmin && !PlaneR(h, b, b.rmax))
    --b.rmax;
  // Green cells are 4 values wide, red and blue cells 8, so a step of 12 against 16 weighs green 3
  // per colour value and the others 2.
  const int64_t db = (b.bmax - b.bmin) * 16, dg = (b.gmax - b.gmin) * 12,
                dr = (b.rmax - b.rmin) * 16;
  b.extent = db * db + dg * dg + dr * dr;
  b.volume = int64_t{b.bmax - b.bmin + 1} * (b.gmax - b.gmin + 1) * (b.rmax - b.rmin + 1);
}

// Counts the source's pixels row by row; an abort keeps what was counted so far.
void CountTrueColor(TPixelGraphic& target, const TPixelGraphic& source, Histogram& h) {
  const int last = source.Height() - 1;
  for (int y = 0; y <= last; ++y) {
    const uint8_t* p = source.ScanLine(y);
    for (int x = 0; x < source.Width(); ++x, p += 3) {
      // Bytes lie in the order blue, green, red: RGB(200, 100, 50) goes to cell (25, 25, 6). A
      // full counter stays at 65535, because wrapping to 0 would make a very common colour look
      // absent.
      uint16_t& n = h.At(p[2] >> 3, p[1] >> 2, p[0] >> 3);
      if (n != UINT16_MAX) ++n;
    }
    if (target.Progress(y, last)) break;
  }
}

// Starts with one box around the counted cells, splits until there are enough boxes, then averages
// each box into one colour.
std::vector<TColor> MedianCut(TPixelGraphic& target, const TPixelGraphic& source, int wanted) {
  Histogram h;
  CountTrueColor(target, source, h);
  std::vector<Box> boxes;
  boxes.push_back(Box{0, kHistR - 1, 0, kHistG - 1, 0, kHistB - 1});
  Shrink(h, boxes[0]);
  wanted = std::min(wanted, 256);
  // With 256 wanted, volume decides up to 128 boxes and extent from 129 on.
  while (static_cast<int>(boxes.size()) < wanted) {
    // Few boxes left to make: split the longest; otherwise the biggest that can be split.
    const bool byExtent = wanted < 2 * static_cast<int>(boxes.size());
    int pick = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      const Box& b = boxes[static_cast<size_t>(i)];
      if (b.extent <= 0) continue;
      if (pick < 0) {
        pick = i;
        continue;
      }
      const Box& best = boxes[static_cast<size_t>(pick)];
      if (byExtent ? b.extent > best.extent : b.volume > best.volume) pick = i;
    }
    // Every box is down to one cell: the image has fewer distinct cells than wanted, and the
    // palette comes out shorter.
    if (pick < 0) break;
    Box& b = boxes[static_cast<size_t>(pick)];
    const int sG = (b.gmax - b.gmin) * 12, sR = (b.rmax - b.rmin) * 16, sB = (b.bmax - b.bmin) * 16;
    // Both halves are finished before push_back, which may move the vector and leave b dangling.
    Box added = b;
    // The longest weighted side is cut, with ties going to green, then red. Thirteen green steps
    // give 156 and ten blue steps 160, so there blue is cut.
    if (std::max(sG, sR) < sB) {
      // The cut is at the middle of the side, not at the median pixel: 3..8 becomes 3..5 and 6..8.
      // Shrink left a counted cell on both outer faces, so neither half is empty.
      const int m = (b.bmin + b.bmax) / 2;
      b.bmax = m;
      added.bmin = m + 1;
    } else if (sG >= sR) {
      const int m = (b.gmin + b.gmax) / 2;
      b.gmax = m;
      added.gmin = m + 1;
    } else {
      const int m = (b.rmin + b.rmax) / 2;
      b.rmax = m;
      added.rmin = m + 1;
    }
    Shrink(h, b);
    Shrink(h, added);
    boxes.push_back(added);
  }

  std::vector<TColor> palette;
  for (const Box& b : boxes) {
    uint64_t total = 0, sr = 0, sg = 0, sb = 0;
    for (int r = b.rmin; r <= b.rmax; ++r)
      for (int g = b.gmin; g <= b.gmax; ++g)
        for (int bb = b.bmin; bb <= b.bmax; ++bb) {
          const uint64_t n = h.At(r, g, bb);
          total += n;
          // A cell stands for its centre, so an all-black image yields RGB(4, 2, 4) and an
          // all-white one RGB(252, 254, 252).
          sr += (8u * r + 4u) * n;
          sg += (4u * g + 2u) * n;
          sb += (8u * bb + 4u) * n;
        }
    if (total == 0) total = 1;  // cannot happen for a shrunk box of counted cells
    palette.push_back(RGB(static_cast<uint32_t>((sr + total / 2) / total),
                          static_cast<uint32_t>((sg + total / 2) / total),
                          static_cast<uint32_t>((sb + total / 2) / total)));
  }
  return palette;
}

// --- Octree ---

class Octree {
 public:
  explicit Octree(int wanted) : wanted_(wanted) { NewNode(0); }

  // Walks from the root towards a leaf, adding the colour to each node on the way. Inner nodes
  // therefore already hold the totals of what passed through them, and Reduce can turn one into a
  // leaf without summing its children.
  void Add(TColor c, uint64_t n) {
    const int rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    int node = 0;
    for (;;) {
      Node* nd = &nodes_[static_cast<size_t>(node)];
      nd->count += n;
      for (int k = 0; k < 3; ++k)
        nd->sum[k] += n * static_cast<uint64_t>(rgb[k]);
      if (nd->leaf || nd->level >= leafLevel_) break;
      // Level 0 looks at the top bit of each channel, level 7 at the lowest. RGB(200, 100, 50)
      // takes child 4 at the root (bits 1, 0, 0) and child 6 below it (bits 1, 1, 0).
      const int shift = 7 - nd->level;
      const int idx =
          ((rgb[0] >> shift) & 1) * 4 + ((rgb[1] >> shift) & 1) * 2 + ((rgb[2] >> shift) & 1);
      int child = nd->child[idx];
      if (child < 0) {
        child = NewNode(nd->level + 1);
        nd = &nodes_[static_cast<size_t>(node)];  // NewNode may move the pool
        nd->child[idx] = child;
        ++nd->childCount;
      } else if (nd->childCount > 1 && !nd->listed) {
        // A colour passed through an existing child of a branching node: a merge candidate.
        reducible_[static_cast<size_t>(nd->level)].insert(
            reducible_[static_cast<size_t>(nd->level)].begin(), node);
        // The flag keeps a node from entering its list twice; Unlist removes one entry only.
        nd->listed = true;
      }
      node = child;
    }
    // A merge takes away at least two leaves and adds one, so the loop moves towards the limit.
    while (leaves_ > wanted_)
      Reduce();
  }

  // Leaf colours, depth first with children in child-number order.
  std::vector<TColor> Palette() const {
    std::vector<TColor> out;
    Emit(0, out);
    return out;
  }

  int Leaves() const { return leaves_; }

 private:
  // Children are indexes into the pool, -1 for none, because pointers would not survive its
  // growth.
  struct Node {
    int level = 0;
    bool leaf = false;
    bool listed = false;
    uint64_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
    int childCount = 0;
    std::array<int, 8> child{-1, -1, -1, -1, -1, -1, -1, -1};
  };

  // Nodes cut off by DeleteBelow stay in the pool unused, so an index once given out remains
  // valid.
  int NewNode(int level) {
    Node n;
    n.level = level;
    n.leaf = level >= leafLevel_;
    if (n.leaf) ++leaves_;
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Uses sums, not averages, so a low key means few or dark pixels. Ten pixels of RGB(10, 10, 10)
  // give 600 and one of RGB(200, 100, 50) gives 750, so the ten merge first.
  uint64_t Key(int node) const {
    const Node& n = nodes_[static_cast<size_t>(node)];
    return 2 * n.sum[0] + 3 * n.sum[1] + n.sum[2];
  }

  void Unlist(int node) {
    Node& n = nodes_[static_cast<size_t>(node)];
    if (!n.listed) return;
    auto& list = reducible_[static_cast<size_t>(n.level)];
    list.erase(std::find(list.begin(), list.end(), node));
    n.listed = false;
  }

  // Leaves the node itself and its totals alone. Removed nodes must also leave their reducible
  // lists, or Reduce could later pick a node that is no longer in the tree.
  void DeleteBelow(int node) {
    Node& n = nodes_[static_cast<size_t>(node)];
    for (int& c : n.child) {
      if (c < 0) continue;
      DeleteBelow(c);
      Node& cn = nodes_[static_cast<size_t>(c)];
      if (cn.leaf) --leaves_;
      Unlist(c);
      c = -1;
    }
    n.childCount = 0;
  }

  // When no node was listed (several children, but no colour came back through one of them),
  // any branching inner node above the leaf level may merge: the deepest first, then the one
  // with the smallest weighted sum, then the first in tree order. The root always qualifies by
  // then, so the search never needs to go above level 0.
  int FallbackPick() const {
    int best = -1;
    std::vector<int> stack = {0};
    std::vector<int> order;
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      order.push_back(node);
      const Node& n = nodes_[static_cast<size_t>(node)];
      // Pushed from 7 down to 0 so that child 0 is popped first, which gives tree order.
      for (int i = 7; i >= 0; --i)
        if (n.child[static_cast<size_t>(i)] >= 0) stack.push_back(n.child[static_cast<size_t>(i)]);
    }
    for (int node : order) {
      const Node& n = nodes_[static_cast<size_t>(node)];
      // Merging a node with a single child might not lower the leaf count.
      if (n.leaf || n.level >= leafLevel_ || n.childCount < 2) continue;
      if (best < 0) {
        best = node;
        continue;
      }
      const Node& b = nodes_[static_cast<size_t>(best)];
      if (n.level > b.level || (n.level == b.level && Key(node) < Key(best))) best = node;
    }
    return best;
  }

  // Takes the deepest level that has a candidate, where the colours differ least, and there the
  // smallest key. On equal keys the most recently listed node wins, since Add inserts at the
  // front.
  void Reduce() {
    int pick = -1;
    for (int level = leafLevel_ - 1; level >= 0 && pick < 0; --level) {
      const auto& list = reducible_[static_cast<size_t>(level)];
      for (int node : list)
        if (pick < 0 || Key(node) < Key(pick)) pick = node;
    }
    if (pick < 0) pick = FallbackPick();
    if (pick < 0) {  // a single chain holds at most one leaf; nothing left to merge
      // Without this the loop in Add would never end.
      wanted_ = leaves_;
      return;
    }
    Unlist(pick);
    DeleteBelow(pick);
    Node& n = nodes_[static_cast<size_t>(pick)];
    n.leaf = true;
    ++leaves_;
    // Colours added later stop at the level of the removed children: a merge at level 6 lowers the
    // limit from 8 to 7. The limit never rises again.
    if (n.level < leafLevel_ - 1) leafLevel_ = n.level + 1;
  }

  void Emit(int node, std::vector<TColor>& out) const {
    const Node& n = nodes_[static_cast<size_t>(node)];
    if (n.leaf) {
      // The division truncates, unlike the rounded averages of the median cut.
      const uint64_t c = n.count ? n.count : 1;
      out.push_back(RGB(static_cast<uint32_t>(n.sum[0] / c), static_cast<uint32_t>(n.sum[1] / c),
                        static_cast<uint32_t>(n.sum[2] / c)));
      return;
    }
    for (int child : n.child)
      if (child >= 0) Emit(child, out);
  }

  int wanted_;
  // Eight levels use up all eight bits of a channel, so at first every distinct colour has its own
  // leaf.
  int leafLevel_ = 8;
  int leaves_ = 0;
  std::vector<Node> nodes_;
  // Merge candidates by level, 0 to 7; a node at level 8 is always a leaf.
  std::array<std::vector<int>, 8> reducible_;
};

// Counts the pixels per index first, so the tree takes at most 256 weighted colours instead of one
// per pixel.
std::vector<TColor> OctreePalette(TPixelGraphic& target, const TPixelGraphic& source, int wanted) {
  std::array<uint64_t, 256> counts{};
  const int last = source.Height() - 1;
  for (int y = 0; y <= last; ++y) {
    for (int x = 0; x < source.Width(); ++x)
      ++counts[source.PixelIndex(x, y) & 0xFF];
    if (target.Progress(y, last)) break;
  }
  Octree tree(wanted);
  const bool trueColorIndexes = source.PaletteIdent() == TPaletteIdent::pTrueColor;
  for (int i = 0; i < 256; ++i) {
    // Pixels whose index lies past the palette have no colour to contribute.
    if (counts[static_cast<size_t>(i)] == 0 || (!trueColorIndexes && i >= source.PaletteCount()))
      continue;
    tree.Add(source.PaletteColors(i), counts[static_cast<size_t>(i)]);
  }
  return tree.Palette();
}

// The count is set first, and the loop stops at the count the target actually took.
void SetPalette(TPixelGraphic& target, const std::vector<TColor>& colors) {
  target.SetPaletteCount(static_cast<int>(colors.size()));
  for (size_t i = 0; i < colors.size() && static_cast<int>(i) < target.PaletteCount(); ++i)
    target.SetPaletteColor(static_cast<int>(i), colors[i]);
}

}  // namespace

void BuildOptimizedPalette(TPixelGraphic& target, const TPixelGraphic& source, int count,
                           bool addSystemColors) {
  count = std::clamp(count, 0, target.MaxPaletteCount());
  // Sixteen places are held back for the system colours: a count of 256 leaves 240 for the image.
  // A count of 16 or less leaves none, and the branch below installs system colours alone.
  const int wanted = addSystemColors ? count - 16 : count;
  if (source.Width() < 1 || source.Height() < 1 || source.Empty() || wanted < 1) {
    const int n = std::min(count, 16);
    SetPalette(target, std::vector<TColor>(SystemColors16.begin(), SystemColors16.begin() + n));
    if (n == 16) target.SetPaletteIdent(TPaletteIdent::pSys16);
    return;
  }
  target.SetPaletteCount(0);
  std::vector<TColor> colors;
  {
    // The bracket closes with this block, before the palette is installed.
    TProgressBracket progress(target);
    colors = source.BitCount() == TBitCount::bc24 ? MedianCut(target, source, wanted)
                                                  : OctreePalette(target, source, wanted);
  }
  // The first 16 table entries are the system colours. They are appended without a check for
  // duplicates, so three image colours give 19 entries if count allows.
  for (int i = 0; i < 16 && addSystemColors && static_cast<int>(colors.size()) < count; ++i)
    colors.push_back(Special252Table()[static_cast<size_t>(i)]);
  SetPalette(target, colors);
}

}  // namespace orv
