class PropertyObject {};
class Probe isclass PropertyObject {};
