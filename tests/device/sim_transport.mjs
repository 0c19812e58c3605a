// The Ledger client library's transport, talking to a simulator in this process.
import { createRequire } from 'node:module';

// The package's ES build does not load under node; its CommonJS build does.
const Transport = createRequire(import.meta.url)('@ledgerhq/hw-transport').default;

export class SimulatorTransport extends Transport {
  constructor(simulator) {
    super();
    this.simulator = simulator;
  }

  async exchange(apdu) {
    const answer = await this.simulator.exchange(apdu);
    if (answer === null) throw new Error('the simulated device does not answer');
    return answer;
  }

  async close() {}
}
