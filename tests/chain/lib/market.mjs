// Fee estimates and fiat prices, set through the control API.
export const DEFAULT_FEE_ESTIMATES = { 1: 20.5, 2: 15.2, 3: 12.1, 6: 8.3, 12: 4.4, 24: 2.2, 144: 1.1, 504: 1, 1008: 1 };
export const DEFAULT_PRICES = { USD: 100000, EUR: 92000, GBP: 78000, CAD: 137000, CHF: 88000, AUD: 152000, JPY: 15000000 };

export class Market {
  constructor() {
    this.feeEstimates = { ...DEFAULT_FEE_ESTIMATES }; // target -> sat/vB, as Esplora serves it
    this.electrumFees = null; // target -> BTC/kvB answered verbatim (may be -1), when set
    this.prices = { ...DEFAULT_PRICES };
    this.historical = null; // null: the current prices at any time; else [{ time, CUR: price }]
  }

  setFees({ estimates, electrum } = {}) {
    if (estimates !== undefined) this.feeEstimates = checkNumbers(estimates, 'estimates');
    if (electrum !== undefined) this.electrumFees = electrum === null ? null : checkNumbers(electrum, 'electrum');
  }

  setPrices({ current, historical } = {}) {
    if (current !== undefined) this.prices = checkNumbers(current, 'current');
    if (historical !== undefined) {
      if (historical !== null && !Array.isArray(historical)) throw new Error('historical must be an array or null');
      this.historical = historical === null ? null : historical.map((h) => ({ ...h }));
    }
  }

  // BTC per kvB for a confirmation target, -1 when there is no estimate.
  electrumEstimate(target) {
    if (this.electrumFees) return this.electrumFees[target] ?? -1;
    const targets = Object.keys(this.feeEstimates).map(Number).sort((a, b) => a - b);
    if (targets.length === 0) return -1;
    const chosen = targets.filter((t) => t <= target).pop() ?? targets[0];
    return this.feeEstimates[chosen] / 1e5;
  }

  // Prices for the hour of a timestamp: the last entry at or before it.
  historicalPrices(timestamp) {
    if (this.historical === null) return { time: timestamp, ...this.prices };
    const earlier = this.historical.filter((h) => h.time <= timestamp).sort((a, b) => a.time - b.time);
    return earlier.pop() ?? null;
  }
}

function checkNumbers(object, name) {
  if (!object || typeof object !== 'object' || Array.isArray(object)) throw new Error(`${name} must be an object`);
  for (const [key, value] of Object.entries(object)) {
    if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error(`${name}.${key} must be a number`);
  }
  return { ...object };
}
