// bcoin is the independent judge of every transaction. Only its pure-JS lib/ modules are
// loaded: its native LevelDB binding is not built (installed with scripts ignored).
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

// bcoin's chain module pulls in bdb, whose entry point loads the LevelDB binding. Only its
// in-memory parts are reachable from what we use, so register bdb without that binding.
{
  const entry = require.resolve('bdb');
  const dir = entry.slice(0, entry.lastIndexOf('/'));
  const Key = require(`${dir}/key.js`);
  const DB = require(`${dir}/db.js`);
  const MemDB = require(`${dir}/memdb.js`);
  require.cache[entry] = {
    id: entry,
    filename: entry,
    loaded: true,
    exports: { DB, Key, key: (id, args) => new Key(id, args), create: () => new DB(MemDB, 'memory') },
  };
}

export const TX = require('bcoin/lib/primitives/tx.js');
export const MTX = require('bcoin/lib/primitives/mtx.js');
export const Block = require('bcoin/lib/primitives/block.js');
export const Coin = require('bcoin/lib/primitives/coin.js');
export const Input = require('bcoin/lib/primitives/input.js');
export const Output = require('bcoin/lib/primitives/output.js');
export const Outpoint = require('bcoin/lib/primitives/outpoint.js');
export const KeyRing = require('bcoin/lib/primitives/keyring.js');
export const CoinView = require('bcoin/lib/coins/coinview.js');
export const Script = require('bcoin/lib/script/script.js');
export const Witness = require('bcoin/lib/script/witness.js');
export const consensus = require('bcoin/lib/protocol/consensus.js');
export const policy = require('bcoin/lib/protocol/policy.js');
export const Network = require('bcoin/lib/protocol/network.js');
export const common = require('bcoin/lib/blockchain/common.js');
export const Chain = require('bcoin/lib/blockchain/chain.js');
export const secp256k1 = require('bcrypto/lib/secp256k1.js');
