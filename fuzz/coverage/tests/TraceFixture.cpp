// Compiled by CheckFreeCmpTraceTest.sh, never linked.

struct Shape
{
    virtual ~Shape();
    virtual int Sides() const;
};

// No comparison of its own: every comparison in it is a sanitizer's check
// (null and dynamic type of the object, alignment and bounds of the load).
int ChecksOnly(const Shape* shape, const int* table, long at)
{
    return shape->Sides() + table[at];
}

// The program's own comparisons: with a constant either side, of two
// variables of two widths, a switch, and a loop whose back edge says nothing.
int OwnComparisons(int x, long y, unsigned char c, short s)
{
    int r = 0;
    if (x == 42)
        r = 1;
    if (7 < s)
        r |= 2;
    if (y < x)
        r |= 4;
    switch (c) {
    case 9:
        r |= 8;
        break;
    case 3:
        r |= 16;
        break;
    case 1:
        r |= 32;
        break;
    }
    for (unsigned i = 0; i < unsigned(x); ++i)
        r ^= int(i);
    return r;
}
