class A { int F() { int[] a = new int[3]; a[1] = 2; return a[1] + a.size(); } };
