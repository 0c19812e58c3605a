// The public block explorer whose pages the status' `explorer` address points to, by name.
export const EXPLORER_NAME = 'mempool.space';

export const txPage = (explorer: string, txid: string) => `${explorer}/tx/${txid}`;
